// launcher.journal: the plan written down before the first rename, so a run
// that is cut off (a crash, a power cut, Task Manager) is undone by the next
// start, whatever that start's command line and settings are.
//
// A text file a person can read and mend by hand: lines that begin with '#'
// are comments; every other line but a repair (below) is one pair, in the
// order the activation renames them:
//
//   INACTIVE > ACTIVE > file VVVVVVVV:IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII:CCCCCCCCCCCCCCCC index
//   INACTIVE > ACTIVE > none
//
// "file" names the file the pair renames by its volume, index and creation
// time (hex), and says which of the two proves it is the same file later
// ("index", or "created" on a volume that renumbers files when they are
// renamed); "none" says there was no file to rename. Lines end CR LF. A
// journal of an older release has no such header line and two fields a line.
//
// A repair being put in place adds one line a file after the rest:
//
//   repair <SHA-256, 64 lower-case hex> NAME
//
// meaning NAME.part, whose SHA-256 that is, replaces NAME (kept as
// NAME.damaged). It has no " > ", so an older release skips it.
#pragma once

#include "swap/activation_plan.h"

struct RepairMove;

extern const char kJournalFile[];      // "launcher.journal"
extern const char kJournalTempFile[];  // "launcher.journal.tmp"
extern const char kJournalBadFile[];   // "launcher.journal.bad"

// What is read of a journal at most; the rest of a larger file is ignored.
const unsigned kJournalMaxBytes = 65536;

// The journal's text for `plan` into `text`; its length, or 0 when it does
// not fit whole. Pairs no rename could ever have made (an empty name, a
// control character, '>') and pairs without a proof are left out.
unsigned format_journal(const RenamePlan& plan, char* text, unsigned size);

struct JournalReading {
  bool proven;       // written with a proof on every line
  unsigned skipped;  // lines that are neither comments, pairs it may put back nor repairs
  unsigned bytes;    // of the text read (at most kJournalMaxBytes)
  unsigned repairs;  // repair lines it may finish
};

// The pairs of a journal's bytes (any bytes: NULs, junk, lines without the
// separator or too long for a name are skipped). A line is skipped too when
// a name is not one inside the game folder and, in a journal of this
// release, when it has no proof. Pairs past the plan's room are dropped. A
// repair line is counted, not skipped, when its name is one the launcher
// may replace (see repair_name_allowed).
JournalReading parse_journal(const char* text, unsigned length, RenamePlan* pairs);

// At start-up: when a journal exists, puts every pair it lists back
// (lenient, last pair first) and finishes every repair it lists, then
// removes it when nothing waits any more and no line was skipped; a journal
// with a skipped line stays for a person to read, without the repairs it
// finished. Never stops the run.
void repair_from_journal();

// Adds a repair line for each move to the journal (made when there is
// none; every line of one there is kept), written as write_journal writes.
// False when it could not be read whole or written.
bool journal_repairs(const RepairMove* moves, unsigned count);

// Takes every repair line out of the journal again, and removes the journal
// when nothing but comments is left. False when it could not be written.
bool drop_journal_repairs();

// Writes the journal for `plan` before the activation, and makes `plan` the
// journal's: pairs of an earlier journal that still wait to be put back
// come first, in their own order (plan->carried of them), then the plan's
// own, each with the identity of the file it will rename. Written under the
// temporary name, flushed, then moved into place in one step, so the real
// name never holds half a journal; an earlier journal with a skipped line is
// kept as launcher.journal.bad. False when it could not be written, or when
// an earlier journal could not be read (replacing it would forget it).
bool write_journal(RenamePlan* plan);

// Removes the journal once none of its pairs could still be put back and
// none of its lines was skipped; keeps it otherwise, so the next start
// tries again.
void settle_journal();

// Whether launcher.journal lists a pair that still waits to be put back,
// or cannot be read: the names it waits for, and the files it recorded,
// are then its own to put right, never a restore by names.
bool journal_waits();

// Whether launcher.journal lists the pair (names compared ignoring case, as
// Windows compares them), so the next start puts it back.
bool journal_lists(const char* inactive, const char* active);

// Whether a pair of launcher.journal has `name` (ignoring case) as either of
// its names: the file under it may be one the journal still puts back, or
// the name one waits to be put back to.
bool journal_names(const char* name);
