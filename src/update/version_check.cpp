#include "update/version_check.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "launch/settings.h"
#include "launch/text.h"
#include "platform/platform.h"
#include "ui/download_dialog.h"
#include "update/patch_download.h"

UpdateInfo g_update_info;

namespace {

const char kChecksumPrefix[] = "sha256=";
const size_t kChecksumWordLength = 7 + 64;
const char kUtf8Mark[] = "\xEF\xBB\xBF";

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Copies the next word of `*cursor` into `word`, cut to size - 1 characters.
void scan_word(const char** cursor, char* word, size_t size) {
  const char* p = *cursor;
  while (is_blank(*p)) ++p;
  size_t length = 0;
  while (p[length] != '\0' && !is_blank(p[length])) {
    if (length < size - 1) word[length] = p[length];
    ++length;
  }
  word[length < size - 1 ? length : size - 1] = '\0';
  *cursor = p + length;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "sha256=" and 64 hex digits in either case, into `digest`.
ChecksumWord parse_checksum_word(const char* word, unsigned char* digest) {
  if (strncmp(word, kChecksumPrefix, sizeof kChecksumPrefix - 1) != 0) return kNoChecksum;
  if (strlen(word) != kChecksumWordLength) return kBrokenChecksum;
  const char* hex = word + sizeof kChecksumPrefix - 1;
  for (int i = 0; i < 32; ++i) {
    int high = hex_value(hex[2 * i]);
    int low = hex_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return kBrokenChecksum;
    digest[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return kChecksum;
}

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

// Fetches `address` into `body` (`size` bytes of room). False, as for a
// server that cannot be reached, when it cannot be had whole or the answer's
// status is not 2xx: a host's own error page is no version file.
bool fetch(PlatHandle internet, const char* address, char* body, unsigned size, unsigned* length) {
  PlatHandle request = plat_internet_open_url(internet, address);
  if (!request) return false;
  unsigned status = 0;
  bool ok = plat_http_status(request, &status) && status >= 200 && status <= 299 &&
            read_body(request, body, size, length);
  plat_internet_close(request);
  return ok;
}

// Whether the signature at `address` + ".sig" signs the `length` bytes of
// `body` under `key`.
bool signed_by(PlatHandle internet, const char* address, const UpdateKey& key, const char* body,
               unsigned length) {
  char sig_address[1024];  // the address's 511 characters and more
  if (!copy_text(sig_address, sizeof sig_address, address) ||
      !append_text(sig_address, sizeof sig_address, ".sig")) {
    return false;
  }
  // One byte more than a signature can have, so a longer file shows.
  char signature[kMaxSignatureSize + 2];
  unsigned signature_length = 0;
  if (!fetch(internet, sig_address, signature, sizeof signature, &signature_length)) return false;
  // The key's size in bytes is the only size its signature can have.
  unsigned key_bytes = 0;
  if (key.size >= 16) {
    key_bytes = (key.blob[12] | key.blob[13] << 8 | key.blob[14] << 16 |
                 static_cast<unsigned>(key.blob[15]) << 24) / 8;
  }
  if (signature_length != key_bytes) return false;
  return plat_verify_signature(key.blob, key.size, body, length,
                               reinterpret_cast<const unsigned char*>(signature), signature_length);
}

// The version file in a buffer the caller frees, or null when it could not
// be had or, with a key, its signature does not verify (nothing to free then).
char* fetch_version_file(const char* address, const UpdateKey& key) {
  PlatHandle internet = plat_internet_open("LAUNCHER", kCheckTimeoutMs);
  if (!internet) return nullptr;
  char* body = static_cast<char*>(malloc(kVersionBodySize));
  unsigned length = 0;
  bool ok = body && fetch(internet, address, body, kVersionBodySize, &length);
  if (ok && key.size != 0) ok = signed_by(internet, address, key, body, length);
  plat_internet_close(internet);
  if (!ok) {
    free(body);
    return nullptr;
  }
  return body;
}

bool ask(const char* format) {
  char text[256];
  snprintf(text, sizeof text, format, g_update_info.remote_version);
  return plat_message_box(nullptr, text, "New Update Available", kMbOkCancelInfo) == kIdOk;
}

}  // namespace

void scan_version_file(const char* body, UpdateInfo* info, char* mode) {
  const char* cursor = body;
  // Windows' own text editor starts a file it saves as UTF-8 with this mark.
  if (strncmp(cursor, kUtf8Mark, 3) == 0) cursor += 3;
  scan_word(&cursor, info->remote_version, sizeof info->remote_version);
  scan_word(&cursor, mode, kModeSize);
  scan_word(&cursor, info->update_address, sizeof info->update_address);
  // One more than the word can have, so a longer word shows as too long.
  char checksum[kChecksumWordLength + 2];
  scan_word(&cursor, checksum, sizeof checksum);
  info->checksum_word = parse_checksum_word(checksum, info->checksum);
}

bool version_is_safe_for_file_name(const char* version) {
  if (version[0] == '\0') return false;
  for (const char* p = version; *p; ++p) {
    char c = *p;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool address_is_web_page(const char* address) {
  return starts_with_ignoring_case(address, "http://") ||
         starts_with_ignoring_case(address, "https://");
}

void check_for_update(const char* address, const UpdateKey& key) {
  char* body = fetch_version_file(address, key);
  if (!body) return;  // no connection, no server, a broken transfer, no signature: silent

  char installed[32];
  read_setting("Version", "", installed, sizeof installed);
  if (installed[0] == '\0') {
    free(body);
    plat_message_box(nullptr, "Please reinstall, there are some Corrupt/Missing files",
                     "Expack0X", kMbIconWarning);
    plat_exit_process(0);
  }

  char mode[kModeSize];
  scan_version_file(body, &g_update_info, mode);
  free(body);

  // Any difference is an update, older or newer.
  if (strcmp(installed, g_update_info.remote_version) == 0) return;

  if (strcmp(mode, "YES") == 0) {
    // The version names the patch file and a line of the install script; a
    // version that could escape either is no offer.
    if (!version_is_safe_for_file_name(g_update_info.remote_version)) return;
    if (g_update_info.checksum_word == kBrokenChecksum) return;
    // A signed version file must vouch for the patch too.
    if (key.size != 0 && g_update_info.checksum_word != kChecksum) return;
    if (ask("There is a new update available (%s), the launcher will now download it.")) {
      install_downloaded_patch(run_download_dialog());
    }
    return;
  }
  if (strcmp(mode, "NO") == 0) {
    if (!address_is_web_page(g_update_info.update_address)) return;
    if (ask("There is a new update available (%s), a browser window will be opened where you "
            "can download it.")) {
      plat_open_in_browser(g_update_info.update_address);
      plat_exit_process(0);
    }
  }
}
