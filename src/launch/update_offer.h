// The update stage as the player meets it: the check, which runs behind the
// splash, then the question, the download dialog and the install, or the
// browser.
#pragma once

#include "update/files_list.h"
#include "update/version_check.h"

// One version check: what it asks for, and what it found. Filled by
// run_update_check on a worker thread; read only once it has ended.
struct UpdateCheck {
  const char* address;
  UpdateKey key;
  FetchOutcome outcome;
  unsigned status;
  UpdateInfo info;
  char mode[kModeSize];
  unsigned took_ms;  // how long the version file and its signature took
  // The list of the modification's files the version file names, fetched
  // with it when the release has a key: kListFetched when it is signed and
  // read whole.
  ListFetch list_fetched;
  FilesList list;
};

// Prepares `check` to fetch the version file from `address` (and, with a
// key, its signature, and the list of files it names with the list's).
void begin_update_check(UpdateCheck* check, const char* address, const UpdateKey& key);
// The worker thread's routine; `check` is an UpdateCheck. Shows nothing.
void run_update_check(void* check);
// Whether the fetched version file names a list of files the release can
// check: signed under its key, with a files= word.
bool list_named(const UpdateCheck& check);
// What is left of the check's bound once the version file has come: the
// list and its signature share it.
unsigned update_check_time_left(const UpdateCheck& check);
// The worker thread's routine for the list; `check` is an UpdateCheck
// whose version file names one. Shows nothing.
void run_list_fetch(void* check);

// After the check has ended: compares what it found with launcher.ini's
// "Version" and offers the download or the browser page, the splash hidden
// while a box or the download is on screen (the next wait on the splash
// shows it again). May end the process with exit code 0: a broken install,
// an installed patch, the browser opened. Silent when the server could not
// be had. Without `can_install` (the folder's lock could not be made) an
// accepted download is refused at once and says why. Offers nothing while
// the install script of an earlier update waits.
void offer_update(const UpdateCheck& check, bool can_install);

// The check and the offer one after the other, on the calling thread.
void check_for_update(const char* address, const UpdateKey& key, bool can_install);

// The accepted download: the dialog with its worker and, once the dialog has
// ended with every byte, the install, which ends the process. A patch of
// the offered version a script gave up on is installed without a download
// when it matches the version file's checksum. A cancel
// queued before the completion wins and leaves nothing behind.
void download_and_install();
