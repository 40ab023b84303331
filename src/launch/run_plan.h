// Gathers what decides a run's renames (the command line's extra pairs,
// launcher.ini's texture settings, the registry's language) and builds the
// run's activation plan from it.
#pragma once

#include "request/command_line.h"
#include "swap/activation_plan.h"

// The key under HKEY_LOCAL_MACHINE that holds the host's "Language" value.
extern const char kLanguageKey[];

// The host's language from the registry (the 32-bit view, where the host's
// installer wrote it) into `value`, which holds kMaxLanguageLength + 1
// bytes. False when the key or value is missing or the value is longer than
// kMaxLanguageLength characters; a value stored without its NUL ends where
// its data ends.
bool read_language(char* value);
// The same from the registry's 64-bit view, where a 64-bit installer or
// `wine64 reg add` writes; the launcher never plays with it.
bool read_language_64(char* value);

void plan_run(const LaunchRequest& request, RenamePlan* plan);
