// What the player is told when a download or its install fails.
#pragma once

#include "platform/platform.h"
#include "update/file_repair.h"
#include "update/patch_download.h"

// Shows the message of `outcome` (none for a completed or cancelled
// download), owned by `owner` or by no window.
void show_download_report(PlatWindow owner, DownloadOutcome outcome);

// The same for a repair's download; every failure replaced nothing.
void show_repair_report(PlatWindow owner, RepairOutcome outcome);
