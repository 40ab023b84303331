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

// Renames the first `count` pairs of `plan` back, in order. A strict walk
// stops at the first pair that counts and fails. False when it stopped.
bool restore_plan(const RenamePlan& plan, SwapStrictness strictness, unsigned count);

// The restore after the target has ended: strict, and a pair that is only
// held for the moment (its active name still there, its inactive name free)
// is tried again every 250 ms for up to ten seconds, so a helper process or
// a virus scanner that holds an archive a little longer does not leave it
// active. False when it stopped.
bool restore_after_run(const RenamePlan& plan);

// Whether renaming `active` back to `inactive` could still succeed: the
// active name exists and the inactive name is free.
bool can_put_back(const char* inactive, const char* active);

// The finishing restore's retries, shared by all its pairs: 40 x 250 ms.
const unsigned kRestoreRetries = 40;
const unsigned kRestoreRetryMs = 250;
