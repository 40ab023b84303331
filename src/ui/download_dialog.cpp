// Dialog 104 on the main thread; the download itself runs on the worker.
#include <windows.h>
#include <commctrl.h>

#include "platform/platform.h"
#include "platform/win32/messages.h"
#include "platform/win32/system_dlls.h"
#include "ui/download_dialog.h"
#include "ui/download_report.h"
#include "ui/resources/resource.h"
#include "update/patch_download.h"

namespace {

// The patch worker's job outlives the dialog after a cancel, so it is not
// on the dialog's stack. One download dialog at a time.
DownloadJob g_job;
DialogWork g_work;

void on_init_dialog(HWND dialog) {
  // The worker is not waited for; after a cancel it finishes its current
  // read on its own and cleans up.
  *g_work.dialog = dialog;
  if (g_work.caption) SetWindowTextA(dialog, g_work.caption);
  if (!plat_start_thread(g_work.worker, g_work.job)) EndDialog(dialog, kDownloadFailed);
}

INT_PTR CALLBACK download_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      on_init_dialog(dialog);
      break;
    case WM_CLOSE:
      EndDialog(dialog, kDownloadFailed);
      break;
    case WM_COMMAND:
      if (wparam == IDCANCEL) EndDialog(dialog, kDownloadFailed);
      break;
    case kMsgEndDialogRequest:
      EndDialog(dialog, static_cast<INT_PTR>(wparam));
      break;
  }
  return FALSE;
}

// The progress bar's window class must exist before the dialog is made; the
// common controls are loaded for it now, from the system folder.
bool register_progress_bar() {
  decltype(&InitCommonControlsEx) init = function_as<decltype(&InitCommonControlsEx)>(
      system_function(kComctl32Dll, "InitCommonControlsEx"));
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
  return init && init(&controls);
}

void no_controls_for_patch() { show_download_report(nullptr, kNoCommonControls); }

}  // namespace

int run_worker_dialog(const DialogWork& work) {
  if (!register_progress_bar()) {
    work.no_controls();
    return kDownloadFailed;
  }
  g_work = work;
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_DOWNLOAD),
                                   nullptr, download_dialog_proc, 0);
  return result == kDownloadComplete ? kDownloadComplete : kDownloadFailed;
}

int run_download_dialog() {
  g_job.report = show_download_report;
  // The template's own caption, "Downloading Patch".
  DialogWork work = {download_worker, &g_job, &g_job.dialog, nullptr, no_controls_for_patch};
  return run_worker_dialog(work);
}
