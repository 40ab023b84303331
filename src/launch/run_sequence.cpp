#include "launch/run_sequence.h"

#include "launch/deliverable.h"
#include "launch/diagnose.h"
#include "launch/folder_lock.h"
#include "launch/run_plan.h"
#include "launch/update_offer.h"
#include "request/command_line.h"
#include "request/settings.h"
#include "swap/journal.h"
#include "swap/mod_files.h"
#include "ui/splash.h"

namespace {

const char kReinstallText[] = "Please reinstall, there are some Corrupt/Missing files";

// The run's renames; large, so it lives outside the stack.
RenamePlan g_plan;

// Puts back what the activation renamed and removes the journal once
// nothing is left active.
void undo_activation(unsigned count) {
  restore_plan(g_plan, count);
  settle_journal();
}

int report_failed_activation(const LaunchRequest& request, unsigned tried) {
  // The folder goes back before the message, as for a missing language, so
  // the plain game works while the message is shown. Only what this
  // activation tried: a pair after the one it stopped at may name a file an
  // earlier pair has just made.
  undo_activation(tried);
  // Any argument may have named an expansion pack the player does not have.
  if (request.args_given) {
    plat_message_box(nullptr, "You dont have Expack0X installed", "Expack0X", kMbIconWarning);
  } else {
    plat_message_box(nullptr, kReinstallText, "Error", kMbIconWarning);
  }
  return kExitActivationFailed;
}

int report_missing_language(unsigned renamed) {
  // The folder goes back as it was before the message, so a player who
  // closes the launcher here still has the plain game.
  undo_activation(renamed);
  plat_message_box(nullptr, "You dont have this language installed", "LanguageError",
                   kMbIconWarning);
  return kExitLanguageMissing;
}

int report_no_journal() {
  plat_message_box(nullptr,
                   "Can't write launcher.journal in the game folder, so nothing was renamed "
                   "and the game was not started.\n\n"
                   "Please check the folder's permissions and the free disk space.",
                   "Launcher", kMbIconWarning);
  return kExitActivationFailed;
}

}  // namespace

int run_launcher(PlatInstance instance) {
  // Every name below is a file of the game folder, whatever working folder
  // the shortcut, the front-end or the shell gave.
  bool in_program_folder = plat_enter_program_folder();
  if (diagnose_requested()) return run_diagnose(in_program_folder);

  // One launcher per game folder: a second one would undo the first one's
  // renames under its feet, and so would one started while the game of a
  // killed launcher still runs.
  LockResult lock = take_folder_lock();
  if (lock == kLockHeld) return report_lock_held();

  // Whatever a cut-off earlier run left active goes back before anything
  // else, so neither an update nor this run meets a half-active folder.
  repair_from_journal();

  // A release built without an address never asks a server. Without the
  // lock the install script could not wait for the launcher to end, so no
  // update is installed.
  if (kVersionFileAddress[0] != '\0' && update_enabled()) {
    check_for_update(kVersionFileAddress, kBuiltInUpdateKey, lock == kLockTaken);
  }
  show_splash(instance);
  parse_command_line(kDefaultTargetProgram);
  LaunchRequest& request = g_launch_request;
  plan_run(request, &g_plan);

  // This command line's own pairs, in case an earlier run without a journal
  // left them active.
  restore_plan(g_plan, g_plan.count);

  // Nothing is renamed that the next start could not find written down.
  if (!write_journal(g_plan)) return report_no_journal();
  unsigned renamed = 0;
  switch (activate_plan(g_plan, kStrict, &renamed)) {
    case kSwapDone:
      break;
    case kSwapFailed:
      return report_failed_activation(request, renamed);
    case kSwapLanguageMissing:
      return report_missing_language(renamed);
  }

  PlatHandle target = nullptr;
  if (!start_target_holding_lock(request.target_program, request.target_command_line,
                                 &target)) {
    undo_activation(g_plan.count);
    plat_message_box(nullptr, kReinstallText, "Error", kMbIconWarning);
    return kExitTargetNotStarted;
  }
  plat_wait_process(target);
  plat_close_handle(target);
  // The host game may still hold its archives open for a moment after its
  // process has ended.
  plat_sleep(1000);
  restore_after_run(g_plan);
  settle_journal();
  return kExitRan;  // the target's own exit code is not passed on
}
