// Downloads the modification's damaged or missing files the list names, each
// into "<name>.part" beside the file, for the swap to put in place once all
// are whole. A file is served by its SHA-256 as "files/<sha256>" beside the
// list's address, and beside each mirror's address in turn; its SHA-256 is
// checked before it counts. Nothing here shows a window or moves a file of
// the game: the caller's `report` tells the player of a failure.
#pragma once

#include <stddef.h>

#include "platform/platform.h"
#include "update/files_list.h"
#include "update/version_file.h"

enum RepairOutcome {
  kRepairComplete,      // every wanted file is whole, and checked, in its part
  kRepairCancelled,     // the dialog is gone: no message
  kRepairNoInternet,    // no connection, an error answer, a transfer cut short
  kRepairNoPartFile,    // a part could not be written
  kRepairBadDownload,   // some file came from no address with the list's SHA-256
  kRepairNoCommonControls,  // the dialog's progress bar cannot be had
};

// What the worker is given: the download dialog, which it drives through its
// controls and whose closing it treats as a cancel; the list, with one
// `wanted` entry for each of its files (true: download it); the list's own
// address; the version file's mirrors; and how to tell the player of a
// failure (`owner` is the dialog while it exists, else null). Lives until
// the worker has ended.
struct RepairJob {
  PlatWindow dialog;
  const FilesList* list;
  const bool* wanted;
  const char* list_address;
  const UpdateInfo* info;
  void (*report)(PlatWindow owner, RepairOutcome outcome);
};

// The worker thread's routine; `job` is a RepairJob. Ends the dialog with
// kDownloadComplete once every wanted file is whole and checked in its
// part; reports a failure and then ends the dialog with kDownloadFailed.
// Leaves no part behind unless every one is complete. Never ends the
// process.
void repair_worker(void* job);

// After a dialog that ended any other way than complete: no part of a
// wanted file stays. A worker still writing deletes its own when it sees the
// dialog gone.
void discard_repair_parts(const FilesList& list, const bool* wanted);

// The address of the file of SHA-256 `sha256` beside `address`: `address`
// up to its last '/' (its query and fragment left out), then "files/" and
// the 64 hex digits. False when the result does not fit `size`.
bool repair_file_address(const char* address, const unsigned char sha256[32], char* result,
                         size_t size);

// "<name>.part" into `part` (kListNameSize + 8 bytes hold any).
bool repair_part_name(const char* name, char* part, size_t size);
