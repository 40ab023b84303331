// Host stand-ins for the modal dialogs, which only Windows can show.
// The splash and the report window are logged; the download dialog runs the worker on the calling
// thread, as if the dialog lived until the worker ended it, and ends with
// what the worker asked for.
#include "platform/test_double/platform_double.h"
#include "ui/download_dialog.h"
#include "ui/download_report.h"
#include "ui/report_window.h"
#include "ui/splash.h"
#include "update/patch_download.h"

void show_splash(PlatInstance) { fake::world().log.push_back("splash"); }

void show_report_window(const char* text, const char* caption) {
  fake::world().log.push_back("report window");
  fake::world().report_windows.push_back({text, caption});
}

int run_download_dialog() {
  fake::world().log.push_back("download dialog");
  static int dialog;  // any address stands for the dialog's window
  static DownloadJob job = {&dialog, show_download_report};
  fake::world().dialog_result = kDownloadFailed;
  download_worker(&job);
  // A dialog the player closed, or a cancel queued before the completion,
  // ends the dialog first; the completion then reaches no window.
  if (fake::world().cancel_before_completion || fake::world().window_checks_left == 0) {
    return kDownloadFailed;
  }
  return fake::world().dialog_result;
}
