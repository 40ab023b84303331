#include "update/version_check.h"

#include <stdlib.h>

#include "platform/platform.h"
#include "request/text.h"

UpdateInfo g_update_info;

namespace {

// Reads the whole body into `body`, cut at `size` - 1 bytes so the closing
// NUL always fits; `*length` receives the bytes read. False when a read
// fails.
bool read_body(PlatHandle request, char* body, unsigned size, unsigned* length) {
  unsigned used = 0;
  for (;;) {
    unsigned room = size - 1 - used;
    if (room == 0) break;
    unsigned read = 0;
    if (!plat_internet_read(request, body + used, room, &read)) return false;
    if (read == 0) break;
    used += read;
  }
  body[used] = '\0';
  *length = used;
  return true;
}

// Fetches `address` into `body` (`size` bytes of room). Only a 2xx answer
// read whole counts; `*status` receives the answer's status.
FetchOutcome fetch(PlatHandle internet, const char* address, char* body, unsigned size,
                   unsigned* length, unsigned* status) {
  PlatHandle request = plat_internet_open_url(internet, address, nullptr);
  if (!request) return kNoAnswer;
  FetchOutcome outcome = kNoAnswer;
  if (plat_http_status(request, status)) {
    if (*status < 200 || *status > 299) {
      outcome = kErrorStatus;
    } else if (read_body(request, body, size, length)) {
      outcome = kFetched;
    }
  }
  plat_internet_close(request);
  return outcome;
}

// Whether the signature at `address` + ".sig" signs the `length` bytes of
// `body` under `key`.
FetchOutcome check_signature(PlatHandle internet, const char* address, const UpdateKey& key,
                             const char* body, unsigned length, unsigned* status) {
  char sig_address[1024];  // the address's 511 characters and more
  if (!copy_text(sig_address, sizeof sig_address, address) ||
      !append_text(sig_address, sizeof sig_address, ".sig")) {
    return kNoSignature;
  }
  // One byte more than a signature can have, so a longer file shows.
  char signature[kMaxSignatureSize + 2];
  unsigned signature_length = 0;
  if (fetch(internet, sig_address, signature, sizeof signature, &signature_length, status) !=
      kFetched) {
    return kNoSignature;
  }
  // The key's size in bytes is the only size its signature can have.
  unsigned key_bytes = 0;
  if (key.size >= 16) {
    key_bytes = (key.blob[12] | key.blob[13] << 8 | key.blob[14] << 16 |
                 static_cast<unsigned>(key.blob[15]) << 24) / 8;
  }
  if (signature_length != key_bytes) return kWrongSignature;
  bool good = plat_verify_signature(key.blob, key.size, body, length,
                                    reinterpret_cast<const unsigned char*>(signature),
                                    signature_length);
  return good ? kFetched : kWrongSignature;
}

// Fetches `address` into `body` (`size` bytes of room) on a handle of its
// own and, with a key, the signature at `address` + ".sig", which must sign
// the bytes read. A body longer than `longest` asks for no signature:
// `*length` shows it. The statuses of the answers go to `*status` and
// `*signature_status` (0 when there was none).
FetchOutcome fetch_signed(const char* address, const UpdateKey& key, char* body, unsigned size,
                          unsigned longest, unsigned* length, unsigned* status,
                          unsigned* signature_status) {
  *status = 0;
  *signature_status = 0;
  *length = 0;
  PlatHandle internet = plat_internet_open("LAUNCHER", kCheckTimeoutMs);
  if (!internet) return kNoAnswer;
  FetchOutcome outcome = fetch(internet, address, body, size, length, status);
  if (outcome == kFetched && key.size != 0 && *length <= longest) {
    outcome = check_signature(internet, address, key, body, *length, signature_status);
  }
  plat_internet_close(internet);
  return outcome;
}

}  // namespace

bool names_files_list(FetchOutcome fetched, const UpdateKey& key, const UpdateInfo& info) {
  return fetched == kFetched && key.size != 0 && info.files_address[0] != '\0';
}

FetchOutcome fetch_update_info(const char* address, const UpdateKey& key, UpdateInfo* info,
                               char* mode, unsigned* status, unsigned* signature_status) {
  *status = 0;
  unsigned sig_status = 0;
  char* body = static_cast<char*>(malloc(kVersionBodySize));
  unsigned length = 0;
  FetchOutcome outcome =
      body ? fetch_signed(address, key, body, kVersionBodySize, kVersionBodySize, &length, status,
                          &sig_status)
           : kNoAnswer;
  if (signature_status) *signature_status = sig_status;
  if (outcome == kFetched) scan_version_file(body, info, mode);
  free(body);
  return outcome;
}

ListFetch fetch_files_list(const char* address, const UpdateKey& key, ListedNameCheck known,
                           FilesList* list) {
  list->version[0] = '\0';
  list->count = 0;
  // Only the key vouches for the names the launcher will write.
  if (key.size == 0) return kListNoSignature;
  // One byte more than a list may have, so a longer one shows and is
  // refused rather than cut.
  const unsigned size = kFilesListMaxBytes + 2;
  char* body = static_cast<char*>(malloc(size));
  if (!body) return kListNoAnswer;
  unsigned length = 0, status = 0, signature_status = 0;
  FetchOutcome outcome = fetch_signed(address, key, body, size, kFilesListMaxBytes, &length,
                                      &status, &signature_status);
  ListFetch result = kListRefused;
  switch (outcome) {
    case kFetched:
      // A list longer than a list may be is refused here, its signature unasked.
      if (length <= kFilesListMaxBytes && parse_files_list(body, length, known, list)) {
        result = kListFetched;
      }
      break;
    case kNoAnswer: result = kListNoAnswer; break;
    case kErrorStatus: result = kListErrorStatus; break;
    case kNoSignature: result = kListNoSignature; break;
    case kWrongSignature: result = kListWrongSignature; break;
  }
  free(body);
  return result;
}
