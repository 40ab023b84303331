// Activation and restore of the modification: renames only, so the names on
// disk are the whole state and a half-done run can always be undone. The
// walks take the run's plan and read nothing else.
#pragma once

#include "swap/activation_plan.h"

enum SwapStrictness { kLenient, kStrict };

enum SwapOutcome {
  kSwapDone,
  kSwapFailed,           // a pair that counts could not be renamed
  kSwapLanguageMissing,  // a strict activation found no language archive
};

// Renames every pair of `plan` to its active name, in order. A strict walk
// stops at the first pair that counts and fails; `*renamed` receives the
// number of pairs tried before the one it stopped at (all of them when done).
SwapOutcome activate_plan(const RenamePlan& plan, SwapStrictness strictness, unsigned* renamed);

// Every restore undoes in reverse: a later pair may have taken a name an
// earlier one freed (a modder's own archive named like the host's, chained
// pairs), so the last pair goes back first. A pair that cannot go back does
// not stop the others; what is left stays in the journal for the next start.

// Renames the first `count` pairs of `plan` back, last first. True when none
// is left waiting: each one went back, or could not (its active name gone,
// or its inactive name taken too).
bool restore_plan(const RenamePlan& plan, unsigned count);

// The restore after the target has ended, last pair first: a pair that is
// only held for the moment (its active name still there, its inactive name
// free) is tried again every 250 ms for up to ten seconds in all, so a helper
// process or a virus scanner that holds an archive a little longer does not
// leave it active. True when none is left waiting.
bool restore_after_run(const RenamePlan& plan);

// Whether pair `i` of `plan` still waits to be put back: renaming it back
// could succeed (its active name is there, made by the plan, and its
// inactive name is free).
bool still_waiting(const RenamePlan& plan, unsigned i);

// The finishing restore's retries, shared by all its pairs: 40 x 250 ms.
const unsigned kRestoreRetries = 40;
const unsigned kRestoreRetryMs = 250;
