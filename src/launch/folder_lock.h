// The game folder's lock as the run uses it: taken with this launcher's
// process id written into it, handed to the game it starts with the game's id
// added, and, when another holds it, read to tell the player who that is.
#pragma once

#include "platform/platform.h"

// Who holds a lock this launcher could not take.
enum LockHolder {
  kHolderLauncher,  // a launcher still running, perhaps with its game
  kHolderGame,      // the game or editor a launcher started; that launcher has ended
  kHolderOther,     // anything else (the install script running a patch, another program)
};

// Room for what a launcher writes into the lock; its text is cut to fit.
const unsigned kLockRecordSize = 64;

// Takes the lock and, once taken, writes this process's id into it.
LockResult take_folder_lock();

// Starts the run's target, which holds the lock too until it ends; its id
// is in the lock's text before it holds it. False when it could not be
// started.
bool start_target_holding_lock(const char* application, char* command_line,
                               PlatHandle* process);

// Reads the ids in `record` (a lock's text) and asks which of those
// processes still run.
LockHolder lock_holder(const char* record);

// Says who holds the lock (read from the file) and returns exit code 4.
int report_lock_held();
