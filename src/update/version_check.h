// Fetches the version file from the modification's web server and, with an
// update key, its signature. Shows nothing: what the player sees is decided
// by the caller.
#pragma once

#include "update/version_file.h"

// Written by the version check before the download worker starts; only read
// afterwards.
extern UpdateInfo g_update_info;

// The public key the version file must be signed with, as CryptoAPI imports
// it (a PUBLICKEYBLOB); `size` 0: no key, the version file is taken as it is.
struct UpdateKey {
  const unsigned char* blob;
  unsigned size;
};

const unsigned kVersionBodySize = 65536;
// A detached signature is at most 4096 bits.
const unsigned kMaxSignatureSize = 512;
// How long the version check and the signature fetch wait on a silent server.
const unsigned kCheckTimeoutMs = 10000;

// How a fetch of the version file ended.
enum FetchOutcome {
  kFetched,          // the whole file, and with a key a signature that verifies
  kNoAnswer,         // no connection, no server, a silent server, a broken transfer
  kErrorStatus,      // an answer outside 200-299: a host's own error page is no version file
  kNoSignature,      // with a key: no signature could be had
  kWrongSignature,   // with a key: the signature does not sign this file
};

// Fetches the version file from `address` (and, with a key, its signature
// from `address` + ".sig") and scans it into `info` and `mode` (kModeSize
// bytes). Anything but kFetched leaves both untouched. `*status` receives the
// version file's HTTP status when there was an answer.
FetchOutcome fetch_update_info(const char* address, const UpdateKey& key, UpdateInfo* info,
                               char* mode, unsigned* status);
