// Fetches the version file from the modification's web server and, with an
// update key, its signature. Shows nothing: what the player sees is decided
// by the caller.
#pragma once

#include "update/files_list.h"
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

// Fetches the version file from `address` (and, with a key, its signature
// from `address` + ".sig") and scans it into `info` and `mode` (kModeSize
// bytes). Anything but kFetched leaves both untouched. `*status` receives the
// version file's HTTP status when there was an answer.
// `*signature_status`, when given, receives the signature's HTTP status
// when it was asked for and answered.
FetchOutcome fetch_update_info(const char* address, const UpdateKey& key, UpdateInfo* info,
                               char* mode, unsigned* status,
                               unsigned* signature_status = nullptr);

// Whether a fetch that ended with `fetched` and read `info` brought a list
// of files to check: only a version file signed under `key` may name one,
// and only a signed list may say which files to replace.
bool names_files_list(FetchOutcome fetched, const UpdateKey& key, const UpdateInfo& info);

// How a fetch of the list of the modification's files ended.
enum ListFetch {
  kListFetched,         // the whole list, signed under the key, every line good
  kListNoAnswer,        // no connection, no server, a silent server, a broken transfer
  kListErrorStatus,     // an answer outside 200-299
  kListNoSignature,     // no key, or no signature could be had
  kListWrongSignature,  // the signature does not sign this list
  kListRefused,         // signed, but a line breaks a rule, or more than kFilesListMaxBytes
};

// Fetches the list at `address` and its signature at `address` + ".sig" as
// the version file is fetched, and reads it with parse_files_list, names
// checked by `known`. Never taken unsigned: without a key nothing is
// fetched. Anything but kListFetched leaves `list` empty.
ListFetch fetch_files_list(const char* address, const UpdateKey& key, ListedNameCheck known,
                           FilesList* list);
