// The "Downloading Patch" dialog around the download worker.
#pragma once

// Shows dialog 104 modally with no owner, while the worker downloads.
// Returns what the dialog ended with: kDownloadComplete, or kDownloadFailed
// after a cancel or a reported failure.
int run_download_dialog();
