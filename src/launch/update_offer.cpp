#include "launch/update_offer.h"

#include <stdio.h>

#include "platform/platform.h"
#include "request/settings.h"
#include "ui/download_dialog.h"
#include "ui/download_report.h"
#include "update/patch_download.h"

namespace {

bool ask(const char* format, const char* version) {
  char text[256];
  snprintf(text, sizeof text, format, version);
  return plat_message_box(nullptr, text, "New Update Available", kMbOkCancelInfo) == kIdOk;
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

void check_for_update(const char* address, const UpdateKey& key, bool can_install) {
  // The script of an earlier update still waits for the folder: the update
  // is on its way, and its script must not be replaced under it.
  if (patch_script_waiting()) return;
  char mode[kModeSize];
  unsigned status = 0;
  // No connection, no server, a broken transfer, no signature: silent.
  if (fetch_update_info(address, key, &g_update_info, mode, &status) != kFetched) return;

  char installed[32];
  read_setting("Version", "", installed, sizeof installed);
  if (installed[0] == '\0') {
    plat_message_box(nullptr, "Please reinstall, there are some Corrupt/Missing files",
                     "Expack0X", kMbIconWarning);
    plat_exit_process(0);
  }

  const char* version = g_update_info.remote_version;
  switch (choose_offer(installed, g_update_info, mode, key.size != 0)) {
    case kNoOffer:
      break;
    case kOfferDownload:
      if (!ask("There is a new update available (%s), the launcher will now download it.",
               version)) {
        break;
      }
      if (can_install) {
        download_and_install();
      } else {
        show_download_report(nullptr, kNoTempFile);
      }
      break;
    case kOfferPage:
      if (ask("There is a new update available (%s), a browser window will be opened where "
              "you can download it.",
              version)) {
        // Without a browser the player has nothing to download from: the
        // run goes on, as after a declined offer.
        if (plat_open_in_browser(g_update_info.update_address)) plat_exit_process(0);
      }
      break;
  }
}
