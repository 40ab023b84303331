// Looks for a newer release of the modification on its web server.
#pragma once

#include <stddef.h>

enum ChecksumWord {
  kNoChecksum,     // the version file has no fourth word, or another one
  kChecksum,       // "sha256=" and 64 hex digits
  kBrokenChecksum  // "sha256=" and anything else: no download is offered
};

struct UpdateInfo {
  char remote_version[32];    // first word of the version file
  char update_address[512];   // third word: patch program or download page
  ChecksumWord checksum_word; // fourth word
  unsigned char checksum[32]; // the patch's SHA-256, when checksum_word is kChecksum
};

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
const size_t kModeSize = 12;
// A detached signature is at most 4096 bits.
const unsigned kMaxSignatureSize = 512;
// How long the version check and the signature fetch wait on a silent server.
const unsigned kCheckTimeoutMs = 10000;

// Splits the version file's white-space separated words into the remote
// version, the mode, the update address and the patch's checksum. A word
// longer than its buffer is cut; the rest of that word is skipped, never
// taken for the next word. Missing words stay empty. Words after the fourth
// are ignored.
void scan_version_file(const char* body, UpdateInfo* info, char* mode);

// Whether `version` may become part of a file name and of a batch script
// line: letters, digits, '.', '-' and '_' only, and not empty.
bool version_is_safe_for_file_name(const char* version);

// Whether a browser may be sent to `address`: http:// or https://, in any
// letter case. Anything else could start a program.
bool address_is_web_page(const char* address);

// The update stage: fetches the version file from `address` (and, with a
// key, its signature from `address` + ".sig"), compares, and offers the
// download or the browser page. May end the process with exit code 0.
void check_for_update(const char* address, const UpdateKey& key);

// The address of the version file and the update key, fixed per build.
extern const char kVersionFileAddress[];
extern const UpdateKey kBuiltInUpdateKey;
