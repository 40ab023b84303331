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

// Whether the file under pair `i`'s active name can be one this plan made.
// When that name is also the inactive name of an earlier pair (a modder's
// MyWindow.big made Window.big), and that earlier pair is not active, the
// file is that pair's own, untouched: taking it away would leave the plain
// game without it.
bool made_by_plan(const RenamePlan& plan, unsigned i) {
  for (unsigned k = 0; k < i; ++k) {
    if (equals_ignoring_case(inactive_name(plan, k), active_name(plan, i)) &&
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
         !plat_file_exists(inactive) && made_by_plan(plan, i);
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
