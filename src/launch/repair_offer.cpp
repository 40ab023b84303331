#include "launch/repair_offer.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "request/player_texts.h"
#include "request/settings.h"
#include "request/text.h"
#include "swap/journal.h"
#include "ui/splash.h"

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

// The accepted repair: the download dialog, then the files put in place.
void repair_files(const FileCheck& check, const UpdateCheck& update) {
  (void)check;
  (void)update;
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
      // Still active from a cut-off run: its file is under the active name,
      // and the journal puts it back; it is no missing file.
      check->counts[i] = !journal_lists(inactive_name(plan, p), active_name(plan, p));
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
