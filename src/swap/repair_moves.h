// Putting repaired files in place: each downloaded, checked "<name>.part"
// becomes <name>, and the file it replaces is kept as "<name>.damaged" (one
// generation: an older one goes). Written in launcher.journal first, so a
// kill at any moment leaves under the real name the old file or the whole
// new one (or, between the two renames, nothing, with the new one whole in
// its part), and the next start finishes what it lists. A missing file has
// nothing to keep: an older .damaged then stays.
#pragma once

// One file to put in place: its name in the game folder, and the SHA-256 of
// the part that replaces it.
struct RepairMove {
  const char* name;
  unsigned char sha256[32];
};

// Writes the moves in the journal (keeping every line an earlier journal
// holds), then per file, when there is a <name>, removes an older
// "<name>.damaged" and renames <name> to it, and renames "<name>.part" to
// <name>, then takes the
// moves out of the journal again (removing it when nothing else is in it).
// A file whose rename fails keeps its old file under its name. False, with
// nothing moved, when a name is not one of the modification's own files in
// the game folder or the journal could not be written; false too when some
// file could not be put in place.
bool put_repairs_in_place(const RepairMove* moves, unsigned count);

// Whether the launcher may replace `name`: a name inside the game folder
// and one of the modification's own files, never a host file or one of the
// launcher's programs.
bool repair_name_allowed(const char* name);

// For a repair the journal still lists: when "<name>.part" is there and its
// SHA-256 is `sha256`, puts it in place as put_repairs_in_place does; a
// missing or another part moves nothing.
void finish_repair(const char* name, const unsigned char sha256[32]);
