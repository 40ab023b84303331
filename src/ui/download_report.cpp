#include "ui/download_report.h"

// The install script waits for the lock file to go before it runs the
// patch; without one it could run while this launcher still renames.
const char kNoLockText[] =
    "The launcher can't update: the game folder's lock file could not be made "
    "(launcher.lck).\n\n"
    "Give your account write access to the game folder and remove anything named "
    "launcher.lck that is not a file (such as a folder), then start the launcher again. "
    "The game starts now without the update.";
const char kNoCommonControlsText[] =
    "The launcher can't show the download: the system's common controls (comctl32.dll) "
    "could not be loaded.\n\n"
    "Under Wine, remove any override of comctl32 in winecfg (Libraries); on Windows, repair "
    "the system files (sfc /scannow). The game starts now without the update.";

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
    case kNoLock:
      plat_message_box(owner, kNoLockText, "Launcher", kMbIconWarning);
      break;
    case kNoCommonControls:
      plat_message_box(owner, kNoCommonControlsText, "Launcher", kMbIconWarning);
      break;
    case kComplete:
    case kCancelled:
      break;
  }
}
