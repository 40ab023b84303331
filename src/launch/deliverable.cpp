// Compiled once per program: the only code that differs between them.
#include "launch/deliverable.h"

#include "update_key.h"  // generated from LAUNCHER_UPDATE_KEY

#ifndef LAUNCHER_DEFAULT_TARGET
#error "LAUNCHER_DEFAULT_TARGET names the program this launcher starts"
#endif
#ifndef LAUNCHER_VERSION_URL
#error "LAUNCHER_VERSION_URL is the address of the version file"
#endif

const char kDefaultTargetProgram[] = LAUNCHER_DEFAULT_TARGET;
const char kVersionFileAddress[] = LAUNCHER_VERSION_URL;
const UpdateKey kBuiltInUpdateKey = {kUpdateKeyBlobBytes, kUpdateKeyBlobBytesUsed};
