#include "ui/download_report.h"

void show_download_report(PlatWindow owner, DownloadOutcome outcome) {
  switch (outcome) {
    case kNoInternet:
      plat_message_box(owner,
                       "Update could not be completed due to lack of Internet connection\n\n"
                       "Please make sure you are connected to Internet",
                       "Authomatic Update", kMbIconWarning);
      break;
    case kNoTempFile:
      plat_message_box(owner, "Can't create temporary file", "Launcher", kMbIconError);
      break;
    case kNoLaunch:
      // The process is about to go on without the patch: no window owns it.
      plat_message_box(nullptr, "Can't launch patch automatically", "Launcher", kMbIconWarning);
      break;
    case kBadChecksum:
      plat_message_box(owner,
                       "The downloaded patch does not match the update server's checksum and was "
                       "not installed.",
                       "Authomatic Update", kMbIconWarning);
      break;
    case kComplete:
    case kCancelled:
      break;
  }
}
