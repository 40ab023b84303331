// The download dialog (dialog 104) around a download worker: the patch's
// "Downloading Patch", or another download under its own caption.
#pragma once

#include "platform/platform.h"

// Shows dialog 104 modally with no owner, while the patch's worker
// downloads. Returns what the dialog ended with: kDownloadComplete, or
// kDownloadFailed after a cancel or a reported failure.
int run_download_dialog();

// Another download in the same dialog.
struct DialogWork {
  void (*worker)(void* job);  // runs on its own thread, nobody waits for it
  // Lives until the worker has ended, which after a cancel is later than
  // the dialog: static storage, not the caller's stack.
  void* job;
  PlatWindow* dialog;         // the job's field that receives the dialog before the worker starts
  const char* caption;        // the dialog's caption; null keeps "Downloading Patch"
  void (*no_controls)();      // tells the player the progress bar cannot be had
};

// Shows dialog 104 with `work.caption`, modally with no owner, while
// `work.worker` runs. Returns kDownloadComplete, or kDownloadFailed after a
// cancel, a reported failure, or no progress bar.
int run_worker_dialog(const DialogWork& work);
