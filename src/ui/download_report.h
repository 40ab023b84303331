// What the player is told when a download or its install fails.
#pragma once

#include "platform/platform.h"
#include "update/patch_download.h"

// The texts of the refusals that come before any download.
extern const char kNoLockText[];
extern const char kNoCommonControlsText[];

// Shows the message of `outcome` (none for a completed or cancelled
// download), owned by `owner` or by no window.
void show_download_report(PlatWindow owner, DownloadOutcome outcome);
