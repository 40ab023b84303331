// What differs between the two programs, fixed when each is built.
#pragma once

#include "update/version_check.h"

// The program each deliverable starts when "-launch" is not given.
extern const char kDefaultTargetProgram[];
// The address of the version file; empty in a release built without one,
// which never asks a server.
extern const char kVersionFileAddress[];
// The key version files must be signed with; size 0 when there is none.
extern const UpdateKey kBuiltInUpdateKey;
