#include "launch/run_sequence.h"

#include <stdio.h>
#include <string.h>

#include "launch/deliverable.h"
#include "launch/diagnose.h"
#include "launch/folder_lock.h"
#include "launch/repair_offer.h"
#include "launch/run_plan.h"
#include "launch/update_offer.h"
#include "request/command_line.h"
#include "request/player_texts.h"
#include "request/settings.h"
#include "request/text.h"
#include "swap/journal.h"
#include "swap/mod_files.h"
#include "ui/splash.h"
#include "update/patch_download.h"


namespace {


// The run's renames; large, so it lives outside the stack.
RenamePlan g_plan;
// The update check behind the splash; its worker may outlive a wait that
// gave up on it, so it lives as long as the process.
UpdateCheck g_check;
// The check of the files against the list the update check brought.
FileCheck g_file_check;
// The check of the files has no bound: hashing a large folder takes its time.
const unsigned kNoBound = 0xFFFFFFFFu;
// The text of the longest message built at run time.
char g_message[4096];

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
    plat_message_box(nullptr, kNoPackText, kExpackCaption, kMbIconWarning);
  } else {
    plat_message_box(nullptr, kReinstallText, kErrorCaption, kMbIconWarning);
  }
  return kExitActivationFailed;
}

int report_missing_language(unsigned renamed) {
  // The folder goes back as it was before the message, so a player who
  // closes the launcher here still has the plain game.
  undo_activation(renamed);
  plat_message_box(nullptr, kNoLanguageText, kLanguageCaption, kMbIconWarning);
  return kExitLanguageMissing;
}

// Names the -extrarename word that would reach outside the game folder.
int report_name_outside_folder(const char* name) {
  char text[1024];  // the text and a word of at most 255 characters
  snprintf(text, sizeof text, kNameOutsideFolderText, name);
  plat_message_box(nullptr, text, kLauncherCaption, kMbIconWarning);
  return kExitActivationFailed;
}

int report_no_journal() {
  plat_message_box(nullptr, kNoJournalText, kLauncherCaption, kMbIconWarning);
  return kExitActivationFailed;
}

int show_usage() {
  plat_message_box(nullptr, kUsageText, kUsageCaption, kMbIconInformation);
  return kExitRan;
}

// Lists the active names of the pairs still waiting, one a line. The
// largest plan a command line can ask for lists well under the buffer; a
// name that would not fit whole with the closing words is left out.
void format_restore_report(const RenamePlan& plan, char* text, unsigned size) {
  copy_text(text, size, kRestoreIncompleteText);
  for (unsigned i = 0; i < plan.count; ++i) {
    if (!still_waiting(plan, i)) continue;
    char line[kPlanNameSize + 8];
    snprintf(line, sizeof line, "    %s\n", active_name(plan, i));
    if (strlen(text) + strlen(line) + strlen(kRestoreIncompleteEnd) < size) {
      append_text(text, size, line);
    }
  }
  append_text(text, size, kRestoreIncompleteEnd);
}

int report_restore_incomplete() {
  format_restore_report(g_plan, g_message, sizeof g_message);
  plat_message_box(nullptr, g_message, kLauncherCaption, kMbIconWarning);
  return kExitRestoreIncomplete;
}

// The splash's work, in order: the server's answer (the update check),
// then the list of files it names (the four requests within the check's one
// bound), then the check of the folder against that list, with no bound.
enum SplashStage { kAskingServer, kFetchingList, kCheckingFiles, kSplashWorkDone };

// Starts the check of the folder when the server's list applies to this
// run; the stage that follows.
SplashStage begin_files_stage(const LaunchRequest& request) {
  if (!list_applies(g_check)) return kSplashWorkDone;
  begin_file_check(&g_file_check, g_check.list, g_plan, request.repair_all);
  if (start_splash_job(run_file_check, &g_file_check, kNoBound)) return kCheckingFiles;
  // No thread to be had: the check in the open.
  run_file_check(&g_file_check);
  offer_repair(g_file_check, g_check);
  return kSplashWorkDone;
}

// After the offer: fetches the list the version file names, in what is left
// of the check's bound, so a slow list never costs the update offer.
SplashStage begin_list_stage(const LaunchRequest& request) {
  if (!list_named(g_check)) return kSplashWorkDone;
  unsigned left = update_check_time_left(g_check);
  if (left == 0) return kSplashWorkDone;
  if (start_splash_job(run_list_fetch, &g_check, left)) return kFetchingList;
  run_list_fetch(&g_check);
  return begin_files_stage(request);
}

// The splash until the run goes on: five visible seconds, and the work
// behind it. An offer or a question hides the splash; the next wait shows
// it again for the rest of its five seconds, or while a check still runs.
void wait_for_splash_work(const LaunchRequest& request, SplashStage stage, bool can_install) {
  for (;;) {
    SplashWait wait = wait_splash();
    if (wait == kSplashOver) break;
    if (wait != kSplashJobEnded) {
      stage = kSplashWorkDone;  // the server overran its bound: nothing of it is read
      continue;
    }
    switch (stage) {
      case kAskingServer:
        offer_update(g_check, can_install);
        stage = begin_list_stage(request);
        break;
      case kFetchingList:
        stage = begin_files_stage(request);
        break;
      case kCheckingFiles:
        offer_repair(g_file_check, g_check);
        stage = kSplashWorkDone;
        break;
      case kSplashWorkDone:
        break;
    }
  }
  close_splash();
}

// Starts the update check behind the splash; a release built without an
// address never asks a server. The stage the splash's work begins with.
SplashStage begin_update_stage(const LaunchRequest& request, bool can_install) {
  // While the script of an earlier update waits for the folder, its update
  // is on its way: no server is asked and no offer made.
  if (kVersionFileAddress[0] == '\0' || !update_enabled() || patch_script_waiting()) {
    return kSplashWorkDone;
  }
  begin_update_check(&g_check, kVersionFileAddress, kBuiltInUpdateKey);
  if (start_splash_job(run_update_check, &g_check, kCheckTimeoutMs)) return kAskingServer;
  // No thread to be had: the check in the open, as before the splash.
  run_update_check(&g_check);
  offer_update(g_check, can_install);
  return begin_list_stage(request);
}

}  // namespace

int run_launcher(PlatInstance instance) {
  // Every name below is a file of the game folder, whatever working folder
  // the shortcut, the front-end or the shell gave.
  bool in_program_folder = plat_enter_program_folder();
  switch (start_request(plat_command_line())) {
    case kStartDiagnose:
      return run_diagnose(in_program_folder);
    case kStartHelp:
      return show_usage();
    case kStartRun:
      break;
  }

  // One launcher per game folder: a second one would undo the first one's
  // renames under its feet, and so would one started while the game of a
  // killed launcher still runs.
  LockResult lock = take_folder_lock();
  if (lock == kLockHeld) return report_lock_held();

  // Whatever a cut-off earlier run left active goes back before anything
  // else, so neither an update nor this run meets a half-active folder.
  repair_from_journal();

  // The splash at once, the update check behind it. Without the lock the
  // install script could not wait for the launcher to end, so no update is
  // installed.
  bool can_install = lock == kLockTaken;
  open_splash(instance);
  parse_command_line(kDefaultTargetProgram);
  LaunchRequest& request = g_launch_request;
  SplashStage stage = begin_update_stage(request, can_install);
  plan_run(request, &g_plan);
  // A name that walks out of the folder could rename any file of the
  // player's.
  const char* outside = first_name_outside_folder(g_plan);
  if (outside) {
    close_splash();
    return report_name_outside_folder(outside);
  }

  // The launcher's own pairs, in case an older launcher that wrote no
  // journal left them active; an extra pair's names cannot tell. Not while
  // a journal still waits (a file held past the repair): a name put back
  // by its name could be the one a chain of the journal waits for. Before
  // the check of the files, which looks for them under their inactive names.
  if (!journal_waits()) restore_table_pairs(g_plan);

  wait_for_splash_work(request, stage, can_install);

  // Nothing is renamed that the next start could not find written down,
  // with the file it moves.
  if (!write_journal(&g_plan)) return report_no_journal();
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
    plat_message_box(nullptr, kReinstallText, kErrorCaption, kMbIconWarning);
    return kExitTargetNotStarted;
  }
  plat_wait_process(target);
  plat_close_handle(target);
  // The host game may still hold its archives open for a moment after its
  // process has ended.
  plat_sleep(1000);
  bool all_back = restore_after_run(g_plan);
  settle_journal();
  // The journal keeps what is left for the next start; the player hears of it.
  if (!all_back) return report_restore_incomplete();
  return kExitRan;  // the target's own exit code is not passed on
}
