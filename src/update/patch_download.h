// Downloads the patch program, names it after the remote version, and hands
// over to "launcher.bat", which waits until the folder's lock is free and
// runs it holding the lock.
// The worker downloads; the thread of the dialog installs, after the dialog
// has ended, so a cancel and a completion are ordered in one message queue.
// Nothing here shows a window: the caller's `report` tells the player.
#pragma once

#include <stddef.h>

#include "platform/platform.h"
#include "update/transfer.h"

const size_t kPatchScriptSize = 512;

enum DownloadOutcome {
  kComplete,    // every announced byte is in update.tmp
  kCancelled,   // the dialog is gone: no message, nothing installed
  kNoInternet,  // no connection, an error answer, a transfer cut short
  kNoTempFile,  // update.tmp, the patch or the script could not be written
  kNoLaunch,    // the script could not be started
  kBadChecksum, // the patch is not the one the version file names
  kNoLock,      // the folder's lock file could not be made: the script could not wait for it
  kNoCommonControls,  // the dialog's progress bar cannot be had
};

// What the worker is given: the "Downloading Patch" dialog, which it drives
// through its controls and whose closing it treats as a cancel, and how to
// tell the player of a failure (`owner` is the dialog while it exists, else
// null). Lives until the worker has ended.
struct DownloadJob {
  PlatWindow dialog;
  void (*report)(PlatWindow owner, DownloadOutcome outcome);
};

// The worker thread's routine; `job` is a DownloadJob. Ends the dialog with
// kDownloadComplete once every byte is in update.tmp; reports failures and
// then ends the dialog with kDownloadFailed. Never ends the process.
void download_worker(void* job);

// On the dialog's thread, after the dialog ended with kDownloadComplete:
// renames update.tmp to the patch, writes the script and starts it, and ends
// the process with 0. Returns only when that failed, with the reason.
DownloadOutcome install_patch();

// After a dialog that ended any other way: nothing of the download stays.
void discard_download();

// Whether an install script of an earlier run still waits for the folder
// (it holds its own file open while it waits): then no update is offered,
// and its file is never replaced.
bool patch_script_waiting();

// Whether a "patch_<version>.exe" of the offered version, left by a script
// that gave up, is the patch the version file names: it has a checksum and
// the file matches it.
bool waiting_patch_matches();
// Writes the script for that file and starts it, and ends the process with
// 0. Returns only when that failed, with the reason.
DownloadOutcome install_waiting_patch();

// Fills `script` with the install script for `patch_file`; false when it
// does not fit.
bool format_patch_script(const char* patch_file, char* script, size_t size);
