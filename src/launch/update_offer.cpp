#include "launch/update_offer.h"

#include <stdio.h>

#include "platform/platform.h"
#include "request/player_texts.h"
#include "request/settings.h"
#include "ui/download_dialog.h"
#include "ui/download_report.h"
#include "update/patch_download.h"

namespace {

bool ask(const char* format, const char* version) {
  char text[256];
  snprintf(text, sizeof text, format, version);
  return plat_message_box(nullptr, text, kNewUpdateCaption, kMbOkCancelInfo) == kIdOk;
}

}  // namespace

void download_and_install() {
  if (run_download_dialog() != kDownloadComplete) {
    discard_download();
    return;
  }
  show_download_report(nullptr, install_patch());
}

void check_for_update(const char* address, const UpdateKey& key, bool can_install) {
  char mode[kModeSize];
  unsigned status = 0;
  // No connection, no server, a broken transfer, no signature: silent.
  if (fetch_update_info(address, key, &g_update_info, mode, &status) != kFetched) return;

  char installed[32];
  read_setting("Version", "", installed, sizeof installed);
  if (installed[0] == '\0') {
    plat_message_box(nullptr, kReinstallText, kExpackCaption, kMbIconWarning);
    plat_exit_process(0);
  }

  const char* version = g_update_info.remote_version;
  switch (choose_offer(installed, g_update_info, mode, key.size != 0)) {
    case kNoOffer:
      break;
    case kOfferDownload:
      if (!ask(kOfferDownloadText, version)) {
        break;
      }
      if (can_install) {
        download_and_install();
      } else {
        show_download_report(nullptr, kNoTempFile);
      }
      break;
    case kOfferPage:
      if (ask(kOfferPageText, version)) {
        plat_open_in_browser(g_update_info.update_address);
        plat_exit_process(0);
      }
      break;
  }
}
