#include "launch/repair_offer.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "request/player_texts.h"
#include "request/settings.h"
#include "request/text.h"
#include "swap/journal.h"
#include "swap/repair_moves.h"
#include "ui/download_dialog.h"
#include "ui/download_report.h"
#include "ui/splash.h"
#include "update/file_repair.h"

namespace {

// Hashing shows its progress only once it has taken this long: a check that
// ends sooner never draws over the picture.
const unsigned kProgressAfterMs = 1000;
const unsigned kNoPercentShown = 101;

void show_hash_progress(void* context, uint64_t done, uint64_t total) {
  FileCheck* check = static_cast<FileCheck*>(context);
  if (plat_tick_count() - check->started < kProgressAfterMs || total == 0) return;
  unsigned percent = static_cast<unsigned>(done / (total / 100 + 1));
  if (percent > 100) percent = 100;
  if (percent == check->shown_percent) return;
  check->shown_percent = percent;
  splash_show_progress(percent);
}

// The repair's download: its job, its files and their moves outlive a
// cancelled dialog, whose worker finishes its current read on its own.
RepairJob g_repair;
bool g_wanted[kMaxListedFiles];
RepairMove g_moves[kMaxListedFiles];

void no_common_controls() { show_repair_report(nullptr, kRepairNoCommonControls); }

// The accepted repair: the download dialog, then, with every file whole and
// checked in its part, the files put in place; nothing of a repair that did
// not complete stays.
void repair_files(const FileCheck& check, const UpdateCheck& update) {
  const FilesList& list = *check.list;
  unsigned count = 0;
  for (unsigned i = 0; i < list.count; ++i) {
    g_wanted[i] = needs_repair(check.result.state[i]);
    if (!g_wanted[i]) continue;
    g_moves[count].name = list.files[i].name;
    memcpy(g_moves[count].sha256, list.files[i].sha256, sizeof g_moves[count].sha256);
    ++count;
  }
  memset(&g_repair, 0, sizeof g_repair);
  g_repair.list = &list;
  g_repair.wanted = g_wanted;
  g_repair.list_address = update.info.files_address;
  g_repair.info = &update.info;
  g_repair.report = show_repair_report;
  DialogWork work = {repair_worker, &g_repair, &g_repair.dialog, kRepairCaption,
                     no_common_controls};
  if (run_worker_dialog(work) != kDownloadComplete) {
    discard_repair_parts(list, g_wanted);
    return;
  }
  // A file that could not be put in place keeps its old file; the
  // activation then says what is missing, as without a repair.
  put_repairs_in_place(g_moves, count);
}

}  // namespace

bool list_applies(const UpdateCheck& check) {
  if (check.outcome != kFetched || check.list_fetched != kListFetched) return false;
  if (!verify_files_enabled()) return false;
  char installed[32];
  read_setting("Version", "", installed, sizeof installed);
  // A list of another version names other files: the update comes first.
  return installed[0] != '\0' && strcmp(installed, check.list.version) == 0;
}

void begin_file_check(FileCheck* check, const FilesList& list, const RenamePlan& plan,
                      bool hash_all) {
  memset(check, 0, sizeof *check);
  check->list = &list;
  check->hash_all = hash_all;
  check->shown_percent = kNoPercentShown;
  for (unsigned i = 0; i < list.count; ++i) {
    for (unsigned p = 0; p < plan.count; ++p) {
      if (!equals_ignoring_case(list.files[i].name, inactive_name(plan, p))) continue;
      // Still active from a cut-off run, as this run's pair or as another
      // run's: the journal puts the files under its names back, so a file
      // missing there is no missing file, and one found there may be
      // another that goes back where it came from.
      check->counts[i] = !journal_names(list.files[i].name);
      break;
    }
  }
}

void run_file_check(void* job) {
  FileCheck* check = static_cast<FileCheck*>(job);
  check->started = plat_tick_count();
  check_folder(*check->list, check->counts, check->hash_all, show_hash_progress, check,
               &check->result);
}

void format_repair_question(unsigned files, uint64_t bytes, char* text, unsigned size) {
  char megabytes[32];
  format_megabytes(bytes, megabytes, sizeof megabytes);
  snprintf(text, size, kRepairQuestionText, files, megabytes);
}

void offer_repair(const FileCheck& check, const UpdateCheck& update) {
  const FolderCheck& found = check.result;
  if (found.damaged == 0) return;
  hide_splash();
  char text[512];
  format_repair_question(found.damaged, found.download_bytes, text, sizeof text);
  if (plat_message_box(nullptr, text, kLauncherCaption, kMbOkCancelInfo) != kIdOk) return;
  uint64_t free_bytes = 0;
  if (plat_free_disk_space(&free_bytes) && free_bytes < found.download_bytes) {
    char megabytes[32];
    format_megabytes(found.download_bytes, megabytes, sizeof megabytes);
    snprintf(text, sizeof text, kRepairNoSpaceText, megabytes);
    plat_message_box(nullptr, text, kLauncherCaption, kMbIconWarning);
    return;
  }
  repair_files(check, update);
}
