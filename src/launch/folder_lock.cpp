#include "launch/folder_lock.h"

#include <stdio.h>
#include <string.h>

#include "launch/run_sequence.h"
#include "request/player_texts.h"
#include "request/text.h"

namespace {

// The lock's text: one "name=id" line each, so a person who finds the file
// can read it too.
const char kLauncherKey[] = "launcher=";
const char kGameKey[] = "game=";

// The texts a second launcher shows, by LockHolder.
const char* const kHeldTexts[] = {kAlreadyRunningText, kGameStillRunningText,
                                  kLockHeldByOtherText};

// The id after `key` at the start of a line of `record`; 0 when there is none.
unsigned id_after(const char* record, const char* key) {
  size_t length = strlen(key);
  for (const char* line = record; *line; ++line) {
    if ((line == record || line[-1] == '\n') && strncmp(line, key, length) == 0) {
      const char* cursor = line + length;
      unsigned id = 0;
      return scan_decimal(&cursor, &id) ? id : 0;
    }
  }
  return 0;
}

}  // namespace

LockResult take_folder_lock() {
  LockResult lock = plat_take_lock(kLockFile);
  if (lock == kLockTaken) {
    char record[kLockRecordSize];
    snprintf(record, sizeof record, "%s%u\r\n", kLauncherKey, plat_process_id());
    // The lock holds whether or not its text could be written: a second
    // launcher that reads nothing says only that another program holds it.
    plat_write_lock(record);
  }
  return lock;
}

bool start_target_holding_lock(const char* application, char* command_line,
                               PlatHandle* process) {
  unsigned game = 0;
  if (!plat_start_target(application, command_line, process, &game)) return false;
  // The game is named in the lock before it gets its copy: whatever a
  // killed launcher leaves holding the folder has its id written there, so
  // the next launcher can say it is the game and the player can end it.
  // Killed before the copy, the launcher leaves a game that never ran and
  // holds nothing, and the folder free.
  char record[kLockRecordSize];
  snprintf(record, sizeof record, "%s%u\r\n%s%u\r\n", kLauncherKey, plat_process_id(), kGameKey,
           game);
  plat_write_lock(record);
  if (plat_run_target(*process)) return true;
  plat_close_handle(*process);
  return false;
}

LockHolder lock_holder(const char* record) {
  unsigned launcher = id_after(record, kLauncherKey);
  unsigned game = id_after(record, kGameKey);
  if (launcher != 0 && plat_process_alive(launcher)) return kHolderLauncher;
  if (game != 0 && plat_process_alive(game)) return kHolderGame;
  return kHolderOther;
}

int report_lock_held() {
  char record[kLockRecordSize];
  plat_read_lock(kLockFile, record, sizeof record);
  // The other launcher may show its splash only after this box, and so in
  // front of it: topmost, the box stays where the player sees it.
  plat_message_box(nullptr, kHeldTexts[lock_holder(record)], kLauncherCaption,
                   kMbIconWarning | kMbTopmost);
  return kExitAlreadyRunning;
}
