// Downloads the patch program, names it after the remote version, and hands
// over to "launcher.bat", which waits for the launcher to end and runs it.
// The worker downloads; the thread of the dialog installs, after the dialog
// has ended, so a cancel and a completion are ordered in one message queue.
#pragma once

#include <stddef.h>

const int kProgressBarId = 1001;
const int kByteCountId = 1002;
const unsigned kTransferBufferSize = 65536;
const size_t kPatchScriptSize = 512;

// What the "Downloading Patch" dialog ends with.
const int kDownloadFailed = 1;    // a cancel, or a failure already reported
const int kDownloadComplete = 2;  // every byte is in update.tmp

// The worker thread's routine; `dialog` is the "Downloading Patch" dialog,
// which it drives through its controls and whose closing it treats as a
// cancel. Ends the dialog with kDownloadComplete once every byte is in
// update.tmp; reports failures itself. Never ends the process.
void download_worker(void* dialog);

// On the dialog's thread, after the dialog ended with `dialog_result`: a
// complete download is renamed to the patch, the script written and started,
// and the process ended with 0; anything else removes update.tmp.
void install_downloaded_patch(int dialog_result);

// Fills `script` with the install script for `patch_file`; false when it
// does not fit.
bool format_patch_script(const char* patch_file, char* script, size_t size);
