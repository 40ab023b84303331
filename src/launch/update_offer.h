// The update stage as the player meets it: the check, the question, the
// download dialog and the install, or the browser.
#pragma once

#include "update/version_check.h"

// Fetches the version file from `address` (and, with a key, its signature),
// compares it with launcher.ini's "Version", and offers the download or the
// browser page. May end the process with exit code 0: a broken install, an
// installed patch, the browser opened. Silent when the server cannot be had.
// Without `can_install` an accepted download is refused at once with the
// "Can't create temporary file" report. Offers nothing, and asks no
// server, while the install script of an earlier update waits.
void check_for_update(const char* address, const UpdateKey& key, bool can_install);

// The accepted download: the dialog with its worker and, once the dialog has
// ended with every byte, the install, which ends the process. A patch of
// the offered version a script gave up on is installed without a download
// when it matches the version file's checksum. A cancel
// queued before the completion wins and leaves nothing behind.
void download_and_install();
