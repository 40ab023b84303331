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

// Whether `name` holds the file recorded for pair `i`.
bool holds_recorded_file(const RenamePlan& plan, unsigned i, const char* name) {
  FileIdentity now;
  return plan.pairs[i].proof == kProofFile && plat_file_identity(name, &now) &&
         same_file(now, plan.pairs[i].identity);
}

// Whether pair `i` moves its file back onto the name where the plan first
// found it (the inactive name of the first pair with the same proof): a
// circle. A file at that name is home, however much of the circle ran, so
// such a pair has nothing to put back; putting it back after the pairs
// before it have gone home would take the file away again.
bool closes_circle(const RenamePlan& plan, unsigned i) {
  for (unsigned k = 0; k < i; ++k) {
    if (plan.pairs[k].proof == kProofFile &&
        same_file(plan.pairs[k].identity, plan.pairs[i].identity)) {
      return equals_ignoring_case(inactive_name(plan, k), active_name(plan, i));
    }
  }
  return false;
}

// For a pair without a proof (a journal of an older release, a folder left
// active without one): whether it can have been renamed by the plan, as far
// as the names on disk tell. Such a journal lists every pair of a run, also
// those its activation never reached.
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

// The inactive names of the pairs a restore walk could not put back: an
// earlier pair must not take such a name, or the file that waits for it
// could never go home (a chain whose middle name is also the host's
// archive, with the chain's last file held open).
struct KeptNames {
  const char* names[kPlanMaxPairs];
  unsigned count;
};
KeptNames g_kept;  // only the main thread walks plans

bool kept_for_another(const char* name) {
  for (unsigned k = 0; k < g_kept.count; ++k) {
    if (equals_ignoring_case(g_kept.names[k], name)) return true;
  }
  return false;
}

// Renames pair `i` back. True unless it is still waiting: renamed, or
// nothing to put back.
bool put_back(const RenamePlan& plan, unsigned i) {
  if (!still_waiting(plan, i)) return true;
  if (kept_for_another(inactive_name(plan, i))) return false;
  return plat_rename(active_name(plan, i), inactive_name(plan, i)) || !still_waiting(plan, i);
}

// A pair left waiting keeps its inactive name for itself.
void keep_name(const RenamePlan& plan, unsigned i) {
  if (g_kept.count < kPlanMaxPairs) g_kept.names[g_kept.count++] = inactive_name(plan, i);
}

// The latest pair before `i` (from `first` on) that puts a file at, or takes
// one from, `name`: the file the walk finds there when it reaches pair `i`
// is that pair's. False when none does: the name holds what the disk holds.
bool earlier_file_at(const RenamePlan& plan, unsigned first, unsigned i, const char* name,
                     PairProof* proof, FileIdentity* identity) {
  for (unsigned k = i; k-- > first;) {
    const PlanPair& pair = plan.pairs[k];
    // A pair whose two names differ only in letter case leaves its file
    // where it was: its active name is looked at first.
    if (equals_ignoring_case(active_name(plan, k), name)) {
      *proof = pair.proof;
      *identity = pair.identity;
      return true;
    }
    if (equals_ignoring_case(inactive_name(plan, k), name)) {
      *proof = kProofNoFile;
      return true;
    }
  }
  return false;
}

// What a name holds in a restore that is only thought through: the names
// the walk has changed so far, looked up before the disk.
struct ThoughtName {
  const char* name;
  bool present;
  FileIdentity identity;
};
ThoughtName g_thought[2 * kPlanMaxPairs];  // only the main thread walks plans

bool file_at(unsigned changed, const char* name, FileIdentity* identity) {
  for (unsigned k = changed; k-- > 0;) {
    if (equals_ignoring_case(g_thought[k].name, name)) {
      *identity = g_thought[k].identity;
      return g_thought[k].present;
    }
  }
  return plat_file_identity(name, identity);
}

bool name_taken(unsigned changed, const char* name) {
  for (unsigned k = changed; k-- > 0;) {
    if (equals_ignoring_case(g_thought[k].name, name)) return g_thought[k].present;
  }
  return plat_file_exists(name);
}

// Whether the names the thought-through walk changed end up holding
// anything else than the disk holds now.
bool changes_anything(unsigned changed) {
  for (unsigned k = 0; k < changed; ++k) {
    bool latest = true;
    for (unsigned later = k + 1; later < changed; ++later) {
      if (equals_ignoring_case(g_thought[later].name, g_thought[k].name)) latest = false;
    }
    if (!latest) continue;
    FileIdentity now;
    bool present = plat_file_identity(g_thought[k].name, &now);
    if (present != g_thought[k].present) return true;
    if (present && !same_file(now, g_thought[k].identity)) return true;
  }
  return false;
}

}  // namespace

unsigned pairs_to_put_back(const RenamePlan& plan, bool* waiting) {
  unsigned changed = 0;
  unsigned count = 0;
  for (unsigned i = plan.count; i-- > 0;) {
    waiting[i] = false;
    const PlanPair& pair = plan.pairs[i];
    const char* active = active_name(plan, i);
    const char* inactive = inactive_name(plan, i);
    FileIdentity now;
    if (pair.proof == kProofUnknown) {
      waiting[i] = still_waiting(plan, i);
    } else if (pair.proof == kProofFile && !closes_circle(plan, i) &&
               file_at(changed, active, &now) && same_file(now, pair.identity) &&
               !name_taken(changed, inactive)) {
      waiting[i] = true;
      g_thought[changed++] = {active, false, {}};
      g_thought[changed++] = {inactive, true, pair.identity};
    }
    if (waiting[i]) ++count;
  }
  // Pairs that undo each other (a file renamed away and back) leave every
  // name as it is: nothing waits then.
  if (count > 0 && !changes_anything(changed)) {
    for (unsigned i = 0; i < plan.count; ++i) waiting[i] = false;
    count = 0;
  }
  return count;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  if (a.volume != b.volume) return false;
  if (a.index_kept && b.index_kept) {
    return a.index_high == b.index_high && a.index_low == b.index_low;
  }
  return a.created == b.created && a.created != 0;
}

void record_identities(RenamePlan* plan) {
  for (unsigned i = plan->carried; i < plan->count; ++i) {
    PlanPair& pair = plan->pairs[i];
    const char* inactive = inactive_name(*plan, i);
    pair.proof = kProofNoFile;
    if (pair.role == kLanguageUnknown || inactive[0] == '\0' || active_name(*plan, i)[0] == '\0') {
      continue;
    }
    if (earlier_file_at(*plan, plan->carried, i, inactive, &pair.proof, &pair.identity)) continue;
    if (plat_file_identity(inactive, &pair.identity)) pair.proof = kProofFile;
  }
}

bool still_waiting(const RenamePlan& plan, unsigned i) {
  // A pair without a language has nothing to put back.
  if (plan.pairs[i].role == kLanguageUnknown) return false;
  const char* inactive = inactive_name(plan, i);
  const char* active = active_name(plan, i);
  if (active[0] == '\0' || inactive[0] == '\0' || plat_file_exists(inactive)) return false;
  switch (plan.pairs[i].proof) {
    case kProofFile:
      return holds_recorded_file(plan, i, active) && !closes_circle(plan, i);
    case kProofUnknown:
      return plat_file_exists(active) && could_have_run(plan, i);
    case kProofNoFile:
      break;
  }
  return false;
}

SwapOutcome activate_plan(const RenamePlan& plan, SwapStrictness strictness, unsigned* renamed) {
  for (unsigned i = plan.carried; i < plan.count; ++i) {
    const PlanPair& pair = plan.pairs[i];
    const char* inactive = inactive_name(plan, i);
    // Only the file written down for the pair is moved, so the journal
    // tells the truth whatever an earlier failed pair left in its place.
    bool recorded = pair.proof == kProofUnknown || holds_recorded_file(plan, i, inactive);
    bool ok = pair.role != kLanguageUnknown && recorded &&
              plat_rename(inactive, active_name(plan, i));
    if (walk_stops(pair.role, ok, strictness)) {
      *renamed = i;
      return pair.role == kLanguageArchive ? kSwapLanguageMissing : kSwapFailed;
    }
  }
  *renamed = plan.count;
  return kSwapDone;
}

bool restore_plan(const RenamePlan& plan, unsigned count) {
  bool all_back = true;
  if (count > plan.count) count = plan.count;
  g_kept.count = 0;
  for (unsigned i = count; i-- > 0;) {
    if (put_back(plan, i)) continue;
    all_back = false;
    keep_name(plan, i);
  }
  return all_back;
}

void restore_table_pairs(const RenamePlan& plan) {
  g_kept.count = 0;
  for (unsigned i = plan.count; i-- > plan.carried;) {
    if (plan.pairs[i].proof == kProofUnknown &&
        is_table_pair(inactive_name(plan, i), active_name(plan, i))) {
      if (!put_back(plan, i)) keep_name(plan, i);
    }
  }
}

bool restore_after_run(const RenamePlan& plan) {
  unsigned retries_left = kRestoreRetries;  // ten seconds for the whole restore
  bool all_back = true;
  g_kept.count = 0;
  for (unsigned i = plan.count; i-- > 0;) {
    bool back = put_back(plan, i);
    while (!back && retries_left > 0 && still_waiting(plan, i) &&
           !kept_for_another(inactive_name(plan, i))) {
      --retries_left;
      plat_sleep(kRestoreRetryMs);
      back = put_back(plan, i);
    }
    if (back) continue;
    all_back = false;
    keep_name(plan, i);
  }
  return all_back;
}
