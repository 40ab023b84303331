#include "launch/run_sequence.h"

#include "launch/deliverable.h"
#include "launch/diagnose.h"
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
  restore_plan(g_plan, kLenient, count);
  settle_journal();
}

int report_failed_activation(const LaunchRequest& request) {
  // Any argument may have named an expansion pack the player does not have.
  if (request.args_given) {
    plat_message_box(nullptr, "You dont have Expack0X installed", "Expack0X", kMbIconWarning);
  } else {
    plat_message_box(nullptr, kReinstallText, "Error", kMbIconWarning);
  }
  undo_activation(g_plan.count);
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

}  // namespace

int run_launcher(PlatInstance instance) {
  // Every name below is a file of the game folder, whatever working folder
  // the shortcut, the front-end or the shell gave.
  bool in_program_folder = plat_enter_program_folder();
  if (diagnose_requested()) return run_diagnose(in_program_folder);
  // A release built without an address never asks a server.
  if (kVersionFileAddress[0] != '\0' && update_enabled()) {
    check_for_update(kVersionFileAddress, kBuiltInUpdateKey);
  }
  show_splash(instance);
  parse_command_line(kDefaultTargetProgram);
  LaunchRequest& request = g_launch_request;
  plan_run(request, &g_plan);

  // Whatever a cut-off earlier run left active goes back first: all that its
  // journal lists, then this command line's own pairs.
  repair_from_journal();
  restore_plan(g_plan, kLenient, g_plan.count);

  // A journal that cannot be written does not keep the player from playing.
  write_journal(g_plan);
  unsigned renamed = 0;
  switch (activate_plan(g_plan, kStrict, &renamed)) {
    case kSwapDone:
      break;
    case kSwapFailed:
      return report_failed_activation(request);
    case kSwapLanguageMissing:
      return report_missing_language(renamed);
  }

  PlatHandle target = nullptr;
  if (!plat_start_process(request.target_program, request.target_command_line,
                          false, &target)) {
    plat_message_box(nullptr, kReinstallText, "Error", kMbIconWarning);
    undo_activation(g_plan.count);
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
