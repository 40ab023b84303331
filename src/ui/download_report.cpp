/*
 * Turns the outcome of a download, or of a repair's download, into at most one message box, and a
 * completed or cancelled one shows nothing. show_download_report chooses the text, caption and
 * icon case by case. show_repair_report chooses only the text and always shows it under the
 * launcher's caption with a warning icon.
 */
#include "ui/download_report.h"

#include "request/player_texts.h"

void show_download_report(PlatWindow owner, DownloadOutcome outcome) {
  switch (outcome) {
    case kNoInternet:
      plat_message_box(owner, kNoInternetText, kAutomaticUpdateCaption, kMbIconWarning);
      break;
    case kNoTempFile:
      // A missing temporary file is the one outcome shown as an error rather than a warning.
      plat_message_box(owner, kNoTempFileText, kLauncherCaption, kMbIconError);
      break;
    case kNoLaunch:
      // The process is about to go on without the patch: no window owns it.
      plat_message_box(nullptr, kNoLaunchText, kLauncherCaption, kMbIconWarning);
      break;
    case kBadChecksum:
      plat_message_box(owner, kBadChecksumText, kAutomaticUpdateCaption, kMbIconWarning);
      break;
    case kNoLock:
      plat_message_box(owner, kNoLockText, kLauncherCaption, kMbIconWarning);
      break;
    case kNoCommonControls:
      plat_message_box(owner, kNoCommonControlsText, kLauncherCaption, kMbIconWarning);
      break;
    case kComplete:
    case kCancelled:
      break;
  }
}

void show_repair_report(PlatWindow owner, RepairOutcome outcome) {
  const char* text = nullptr;
  switch (outcome) {
    case kRepairNoInternet:
      text = kRepairNoInternetText;
      break;
    case kRepairNoPartFile:
      text = kRepairNoPartFileText;
      break;
    case kRepairBadDownload:
      text = kRepairBadDownloadText;
      break;
    case kRepairNoCommonControls:
      text = kRepairNoCommonControlsText;
      break;
    case kRepairComplete:
    case kRepairCancelled:
      // Returning here skips the box, so a null text is never shown.
      return;
  }
  plat_message_box(owner, text, kLauncherCaption, kMbIconWarning);
}
