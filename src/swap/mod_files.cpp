#include "swap/mod_files.h"

#include "platform/platform.h"
#include "request/text.h"

namespace {

// The activation ends at a pair that counts when a strict walk fails on it,
// and always where the registry gave no language.
bool walk_stops(PairRole role, bool renamed, SwapStrictness strictness) {
  if (role == kLanguageUnknown) return true;
  return !renamed && strictness == kStrict && stops_strict_walk(role);
}

// Whether pair `i` can have been renamed by the plan, as far as the names
// on disk tell. A journal lists every pair of a run, also those its
// activation never reached, and a restore after a failure or a kill must not
// rename a file the plan never touched.
bool could_have_run(const RenamePlan& plan, unsigned i) {
  const char* inactive = inactive_name(plan, i);
  const char* active = active_name(plan, i);
  // The latest earlier pair that touched this pair's inactive name decides
  // whether the name was there for it: one that took it away, and is still
  // active, leaves this pair nothing to have renamed (Window.big moved aside,
  // then "-extrarename Window.big MyWindow.big").
  for (unsigned k = i; k-- > 0;) {
    if (equals_ignoring_case(active_name(plan, k), inactive)) break;
    if (equals_ignoring_case(inactive_name(plan, k), inactive)) {
      if (plat_file_exists(active_name(plan, k))) return false;
      break;
    }
  }
  // This pair's active name is also the inactive name of an earlier pair
  // that is not active: the file is that pair's own, untouched (a modder's
  // MyWindow.big that never became Window.big).
  for (unsigned k = 0; k < i; ++k) {
    if (equals_ignoring_case(inactive_name(plan, k), active) &&
        !plat_file_exists(active_name(plan, k))) {
      return false;
    }
  }
  return true;
}

// Renames pair `i` back. True unless it is still waiting: renamed, or
// nothing to put back.
bool put_back(const RenamePlan& plan, unsigned i) {
  if (!still_waiting(plan, i)) return true;
  return plat_rename(active_name(plan, i), inactive_name(plan, i)) || !still_waiting(plan, i);
}

}  // namespace

bool still_waiting(const RenamePlan& plan, unsigned i) {
  // A pair without a language has nothing to put back.
  if (plan.pairs[i].role == kLanguageUnknown) return false;
  const char* inactive = inactive_name(plan, i);
  const char* active = active_name(plan, i);
  return active[0] != '\0' && inactive[0] != '\0' && plat_file_exists(active) &&
         !plat_file_exists(inactive) && could_have_run(plan, i);
}

SwapOutcome activate_plan(const RenamePlan& plan, SwapStrictness strictness, unsigned* renamed) {
  for (unsigned i = 0; i < plan.count; ++i) {
    PairRole role = plan.pairs[i].role;
    bool ok = role != kLanguageUnknown && plat_rename(inactive_name(plan, i), active_name(plan, i));
    if (walk_stops(role, ok, strictness)) {
      *renamed = i;
      return role == kLanguageArchive ? kSwapLanguageMissing : kSwapFailed;
    }
  }
  *renamed = plan.count;
  return kSwapDone;
}

bool restore_plan(const RenamePlan& plan, unsigned count) {
  bool all_back = true;
  if (count > plan.count) count = plan.count;
  for (unsigned i = count; i-- > 0;) {
    if (!put_back(plan, i)) all_back = false;
  }
  return all_back;
}

bool restore_after_run(const RenamePlan& plan) {
  unsigned retries_left = kRestoreRetries;  // ten seconds for the whole restore
  bool all_back = true;
  for (unsigned i = plan.count; i-- > 0;) {
    bool back = put_back(plan, i);
    while (!back && retries_left > 0 && still_waiting(plan, i)) {
      --retries_left;
      plat_sleep(kRestoreRetryMs);
      back = put_back(plan, i);
    }
    if (!back) all_back = false;
  }
  return all_back;
}
