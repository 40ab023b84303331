// The repair as the player meets it: the folder checked against the list of
// the modification's files behind the splash, then the question, the
// download of what is missing or damaged, and the files put in place.
#pragma once

#include "launch/update_offer.h"
#include "swap/activation_plan.h"
#include "update/folder_check.h"

// One check of the folder: what it checks, and what it found. Filled by
// run_file_check on a worker thread; read only once it has ended.
struct FileCheck {
  const FilesList* list;
  bool counts[kMaxListedFiles];  // the entries this run checks
  bool hash_all;                 // "-repair": every counted file is hashed
  unsigned started;              // tick of the check's start
  unsigned shown_percent;        // the last percentage shown; above 100 when none
  FolderCheck result;
};

// Whether the list the update check brought is the one to check the folder
// against: signed, read whole, for the installed version, and launcher.ini
// does not turn the check off.
bool list_applies(const UpdateCheck& check);

// Prepares `check` for the run's `plan`: an entry counts when it names, in
// any letter case, the inactive name of one of the plan's pairs, and no pair
// launcher.journal lists has that name as either of its names.
void begin_file_check(FileCheck* check, const FilesList& list, const RenamePlan& plan,
                      bool hash_all);
// The worker thread's routine; `check` is a FileCheck. Shows nothing but its
// progress on the splash once hashing has taken more than a second.
void run_file_check(void* check);

// After the check has ended: when files are missing or damaged, asks, and on
// OK checks the free space, downloads them through the download dialog and
// puts them in place, each old file kept as <name>.damaged. The splash is
// hidden meanwhile. Never ends the process: a cancel or a failure lets the
// run go on as before.
void offer_repair(const FileCheck& check, const UpdateCheck& update);

// The text of the question into `text`.
void format_repair_question(unsigned files, uint64_t bytes, char* text, unsigned size);
