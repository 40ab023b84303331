#include "swap/repair_moves.h"

#include <string.h>

#include "platform/platform.h"
#include "request/text.h"
#include "swap/activation_plan.h"
#include "swap/journal.h"
#include "swap/mod_files.h"

namespace {

// A name with ".damaged" after it fits: names are at most 511 bytes.
const unsigned kMovedNameSize = kPlanNameSize + 16;

bool name_with(const char* name, const char* suffix, char* result) {
  return copy_text(result, kMovedNameSize, name) && append_text(result, kMovedNameSize, suffix);
}

// The part to `name`, the file there kept as "<name>.damaged". A rename
// never replaces a file, so an older .damaged goes first, but only when
// there is a file to take its place: with the name empty, the .damaged may
// be the very file a killed run moved aside. When the part cannot follow,
// the old file goes back, so the name is never left empty by a run that
// was not cut off.
bool move_into_place(const char* name) {
  char part[kMovedNameSize];
  char damaged[kMovedNameSize];
  if (!name_with(name, ".part", part) || !name_with(name, ".damaged", damaged)) return false;
  if (!plat_file_exists(part)) return false;
  bool had_file = plat_file_exists(name);
  if (had_file && plat_file_exists(damaged) && !plat_delete_file(damaged)) return false;
  if (had_file && !plat_rename(name, damaged)) return false;
  if (plat_rename(part, name)) return true;
  if (had_file) plat_rename(damaged, name);
  return false;
}

}  // namespace

bool repair_name_allowed(const char* name) {
  return strlen(name) < kPlanNameSize && is_game_folder_name(name) && is_mod_file_name(name);
}

bool put_repairs_in_place(const RepairMove* moves, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    if (!repair_name_allowed(moves[i].name)) return false;
  }
  if (!journal_repairs(moves, count)) return false;
  bool all = true;
  for (unsigned i = 0; i < count; ++i) {
    if (!move_into_place(moves[i].name)) all = false;
  }
  // Lines a failed write leaves are finished by the next start: a part
  // that is in place is gone, and one that could not be moved goes then.
  drop_journal_repairs();
  return all;
}

void finish_repair(const char* name, const unsigned char sha256[32]) {
  char part[kMovedNameSize];
  if (!repair_name_allowed(name) || !name_with(name, ".part", part) || !plat_file_exists(part)) {
    return;
  }
  unsigned char digest[32];
  if (!plat_sha256_file(part, digest) || memcmp(digest, sha256, 32) != 0) return;
  move_into_place(name);
}
