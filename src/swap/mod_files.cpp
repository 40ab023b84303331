#include "swap/mod_files.h"

#include "platform/platform.h"

namespace {

// The walk ends at a pair that counts when a strict walk fails on it, and
// always where the registry gave no language.
bool walk_stops(PairRole role, bool renamed, SwapStrictness strictness) {
  if (role == kLanguageUnknown) return true;
  return !renamed && strictness == kStrict && stops_strict_walk(role);
}

bool rename_back(const RenamePlan& plan, unsigned i) {
  return plat_rename(active_name(plan, i), inactive_name(plan, i));
}

}  // namespace

bool can_put_back(const char* inactive, const char* active) {
  return active[0] != '\0' && inactive[0] != '\0' && plat_file_exists(active) &&
         !plat_file_exists(inactive);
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

bool restore_plan(const RenamePlan& plan, SwapStrictness strictness, unsigned count) {
  for (unsigned i = 0; i < count && i < plan.count; ++i) {
    PairRole role = plan.pairs[i].role;
    bool ok = role != kLanguageUnknown && rename_back(plan, i);
    if (walk_stops(role, ok, strictness)) return false;
  }
  return true;
}

bool restore_after_run(const RenamePlan& plan) {
  unsigned retries_left = kRestoreRetries;  // ten seconds for the whole restore
  for (unsigned i = 0; i < plan.count; ++i) {
    PairRole role = plan.pairs[i].role;
    bool ok = role != kLanguageUnknown && rename_back(plan, i);
    while (!ok && retries_left > 0 && can_put_back(inactive_name(plan, i), active_name(plan, i))) {
      --retries_left;
      plat_sleep(kRestoreRetryMs);
      ok = rename_back(plan, i);
    }
    if (walk_stops(role, ok, kStrict)) return false;
  }
  return true;
}
