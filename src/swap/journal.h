// launcher.journal: the plan written down before the first rename, so a run
// that is cut off (a crash, a power cut, Task Manager) is undone by the next
// start, whatever that start's command line and settings are.
//
// A text file a person can read and mend by hand: lines that begin with '#'
// are comments; every other line is one pair, "INACTIVE > ACTIVE", in the
// order the activation renames them. Lines end CR LF.
#pragma once

#include "swap/activation_plan.h"

extern const char kJournalFile[];      // "launcher.journal"
extern const char kJournalTempFile[];  // "launcher.journal.tmp"

// What is read of a journal at most; the rest of a larger file is ignored.
const unsigned kJournalMaxBytes = 65536;

// The journal's text for `plan` into `text`; its length, or 0 when not even
// the header fits. A pair that does not fit whole ends the list there; pairs
// no rename could ever have made (an empty name, a control character, '>')
// are left out.
unsigned format_journal(const RenamePlan& plan, char* text, unsigned size);

// The pairs of a journal's bytes (any bytes: NULs, junk, lines without the
// separator or too long for a name are skipped). Pairs past the plan's room
// are dropped.
void parse_journal(const char* text, unsigned length, RenamePlan* pairs);

// At start-up: when a journal exists, renames every pair it lists back
// (lenient, last pair first), then settles it. Never stops the run.
void repair_from_journal();

// Writes the journal for `plan` before the activation: under the temporary
// name, flushed, then moved into place in one step, so the real name never
// holds half a journal. Pairs of an earlier journal that are still waiting
// to be put back are kept in it. False when it could not be written.
bool write_journal(const RenamePlan& plan);

// Removes the journal once none of its pairs could still be put back (every
// active name gone, or its inactive name taken too); keeps it otherwise, so
// the next start tries again.
void settle_journal();

// Whether launcher.journal lists the pair (names compared ignoring case, as
// Windows compares them), so the next start puts it back.
bool journal_lists(const char* inactive, const char* active);
