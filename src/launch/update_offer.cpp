#include "launch/update_offer.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "request/player_texts.h"
#include "request/settings.h"
#include "swap/mod_files.h"
#include "ui/download_dialog.h"
#include "ui/download_report.h"
#include "ui/splash.h"
#include "update/patch_download.h"

namespace {

bool ask(const char* format, const char* version) {
  char text[256];
  snprintf(text, sizeof text, format, version);
  return plat_message_box(nullptr, text, kNewUpdateCaption, kMbOkCancelInfo) == kIdOk;
}

}  // namespace

void download_and_install() {
  // A patch a script gave up on needs no second download.
  if (waiting_patch_matches()) {
    show_download_report(nullptr, install_waiting_patch());
    return;
  }
  if (run_download_dialog() != kDownloadComplete) {
    discard_download();
    return;
  }
  show_download_report(nullptr, install_patch());
}

void begin_update_check(UpdateCheck* check, const char* address, const UpdateKey& key) {
  memset(check, 0, sizeof *check);
  check->address = address;
  check->key = key;
  check->outcome = kNoAnswer;
  check->list_fetched = kListNoAnswer;
}

void run_update_check(void* job) {
  UpdateCheck* check = static_cast<UpdateCheck*>(job);
  unsigned started = plat_tick_count();
  check->outcome =
      fetch_update_info(check->address, check->key, &check->info, check->mode, &check->status);
  check->took_ms = plat_tick_count() - started;
}

bool list_named(const UpdateCheck& check) {
  return names_files_list(check.outcome, check.key, check.info);
}

unsigned update_check_time_left(const UpdateCheck& check) {
  return check.took_ms >= kCheckTimeoutMs ? 0 : kCheckTimeoutMs - check.took_ms;
}

void run_list_fetch(void* job) {
  UpdateCheck* check = static_cast<UpdateCheck*>(job);
  check->list_fetched =
      fetch_files_list(check->info.files_address, check->key, is_mod_file_name, &check->list);
}

void offer_update(const UpdateCheck& check, bool can_install) {
  // No connection, no server, a broken transfer, no signature: silent.
  if (check.outcome != kFetched) return;
  // From here on the download worker reads the check's version and address.
  g_update_info = check.info;

  char installed[32];
  read_setting("Version", "", installed, sizeof installed);
  if (installed[0] == '\0') {
    hide_splash();
    plat_message_box(nullptr, kReinstallText, kExpackCaption, kMbIconWarning);
    plat_exit_process(0);
  }

  const char* version = g_update_info.remote_version;
  switch (choose_offer(installed, g_update_info, check.mode, check.key.size != 0)) {
    case kNoOffer:
      break;
    case kOfferDownload:
      hide_splash();
      if (!ask(kOfferDownloadText, version)) {
        break;
      }
      if (can_install) {
        download_and_install();
      } else {
        show_download_report(nullptr, kNoLock);
      }
      break;
    case kOfferPage:
      hide_splash();
      if (ask(kOfferPageText, version)) {
        // Without a browser the player has nothing to download from: the
        // run goes on, as after a declined offer.
        if (plat_open_in_browser(g_update_info.update_address)) plat_exit_process(0);
      }
      break;
  }
}

void check_for_update(const char* address, const UpdateKey& key, bool can_install) {
  // The script of an earlier update still waits for the folder: the update
  // is on its way, and its script must not be replaced under it.
  if (patch_script_waiting()) return;
  // Large (the update address, the mirrors): kept off the stack.
  static UpdateCheck check;
  begin_update_check(&check, address, key);
  run_update_check(&check);
  offer_update(check, can_install);
}
