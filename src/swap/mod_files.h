// Activation and restore of the modification: renames only, each one
// written down with the identity of the file it moves before it is made, so
// a restore can prove that the file it puts back is the one the launcher
// moved. The walks take the run's plan and read nothing else.
#pragma once

#include "swap/activation_plan.h"

enum SwapStrictness { kLenient, kStrict };

enum SwapOutcome {
  kSwapDone,
  kSwapFailed,           // a pair that counts could not be renamed
  kSwapLanguageMissing,  // a strict activation found no language archive
};

// Whether two identities are the same file: the same volume and index where
// the volume keeps its indexes, else the same volume and creation time.
bool same_file(const FileIdentity& a, const FileIdentity& b);

// Before anything is renamed: records for every pair after the carried ones
// the file it will rename, as the walk will meet it: the file at its
// inactive name, or the one an earlier pair of the plan moves onto that
// name, or that there is none.
void record_identities(RenamePlan* plan);

// Renames every pair after the carried ones to its active name, in order,
// each only when its inactive name holds the file recorded for it (a pair
// whose proof is unknown goes by its name). A strict walk stops at the first
// pair that counts and fails; `*renamed` receives the index of the pair it
// stopped at (the plan's count when done).
SwapOutcome activate_plan(const RenamePlan& plan, SwapStrictness strictness, unsigned* renamed);

// Every restore undoes in reverse: a later pair may have taken a name an
// earlier one freed (a modder's own archive named like the host's, chained
// pairs), so the last pair goes back first. A pair that cannot go back does
// not stop the others; what is left stays in the journal for the next start.
// A pair is put back only when its active name holds the very file it moved;
// one that never had a file, or whose active name now holds another, is left
// as it is.

// Renames the first `count` pairs of `plan` back, last first. True when none
// is left waiting.
bool restore_plan(const RenamePlan& plan, unsigned count);

// The restore for a folder an older launcher may have left active without a
// journal: only the pairs of the launcher's own tables, by their names, last
// first. Never a -extrarename pair: its names alone cannot tell whether the
// launcher renamed anything.
void restore_table_pairs(const RenamePlan& plan);

// The restore after the target has ended, last pair first: a pair that is
// only held for the moment (its file still at the active name, the inactive
// name free) is tried again every 250 ms for up to ten seconds in all, so a
// helper process or a virus scanner that holds an archive a little longer
// does not leave it active. True when none is left waiting.
bool restore_after_run(const RenamePlan& plan);

// Whether pair `i` of `plan` still waits to be put back: renaming it back
// could succeed (its active name holds the file it moved, and its inactive
// name is free).
bool still_waiting(const RenamePlan& plan, unsigned i);

// Which pairs a restore of the whole plan would put back if nothing were
// held, thought through last pair first: a pair can wait on a later one
// that frees its name or brings its file back (a chain, a pair that undoes
// another). Marks them in `waiting` (plan.count entries) and counts them.
unsigned pairs_to_put_back(const RenamePlan& plan, bool* waiting);

// The finishing restore's retries, shared by all its pairs: 40 x 250 ms.
const unsigned kRestoreRetries = 40;
const unsigned kRestoreRetryMs = 250;

// Whether `name` is, ignoring letter case, one of the modification's own
// files by its inactive name: an archive of its tables, a pack's, a
// language archive. Never a host file, a folder or the launcher's programs.
bool is_mod_file_name(const char* name);
