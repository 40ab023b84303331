// The launcher's one run: the folder's lock, the repair of an interrupted
// run, the splash with the update check behind it, the command line,
// activation, the target program, restore.
#pragma once

#include "platform/platform.h"

const int kExitRan = 0;
const int kExitActivationFailed = 2;
const int kExitTargetNotStarted = 3;
const int kExitAlreadyRunning = 4;  // the folder's lock is held: a launcher, its game, another program
// The game ran, but files it held stayed active: the next start puts them back.
const int kExitRestoreIncomplete = 5;
const int kExitLanguageMissing = -666;

// Returns the process exit code. The update paths may end the process
// earlier themselves.
int run_launcher(PlatInstance instance);
