#include "update/version_file.h"

#include <string.h>

#include "request/text.h"

namespace {

const char kChecksumPrefix[] = "sha256=";
const char kMirrorPrefix[] = "mirror=";
const char kFilesPrefix[] = "files=";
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

// Takes `word` as the next mirror when it is "mirror=" and a web address
// that fits whole; a cut address would name another file.
void take_mirror(const char* word, UpdateInfo* info) {
  if (info->mirror_count == kMaxMirrors) return;
  if (strncmp(word, kMirrorPrefix, sizeof kMirrorPrefix - 1) != 0) return;
  const char* address = word + sizeof kMirrorPrefix - 1;
  if (!address_is_web_page(address)) return;
  if (copy_text(info->mirrors[info->mirror_count], kAddressSize, address)) ++info->mirror_count;
}

// Takes the first "files=" word's address when it is a web address that
// fits whole; a later one never stands in for a first that is not.
void take_files_word(const char* word, bool* seen, UpdateInfo* info) {
  if (*seen || strncmp(word, kFilesPrefix, sizeof kFilesPrefix - 1) != 0) return;
  *seen = true;
  const char* address = word + sizeof kFilesPrefix - 1;
  if (!address_is_web_page(address) ||
      !copy_text(info->files_address, sizeof info->files_address, address)) {
    info->files_address[0] = '\0';
  }
}

}  // namespace

void scan_version_file(const char* body, UpdateInfo* info, char* mode) {
  const char* cursor = body;
  // Windows' own text editor starts a file it saves as UTF-8 with this mark.
  if (strncmp(cursor, kUtf8Mark, 3) == 0) cursor += 3;
  scan_word(&cursor, info->remote_version, sizeof info->remote_version);
  scan_word(&cursor, mode, kModeSize);
  scan_word(&cursor, info->update_address, sizeof info->update_address);
  // One more than a mirror word can have, so a longer word shows as too
  // long; a checksum word is shorter still.
  char word[sizeof kMirrorPrefix - 1 + kAddressSize + 1];
  scan_word(&cursor, word, sizeof word);
  info->checksum_word = parse_checksum_word(word, info->checksum);
  // Launchers that read four words never see the mirrors, so old releases
  // keep working with version files that list them.
  info->mirror_count = 0;
  info->files_address[0] = '\0';
  bool files_seen = false;
  while (word[0] != '\0') {
    take_mirror(word, info);
    take_files_word(word, &files_seen, info);
    scan_word(&cursor, word, sizeof word);
  }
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

UpdateDecision decide_update(FetchOutcome fetched, const char* installed, const UpdateInfo& info,
                             const char* mode, bool signed_file) {
  switch (fetched) {
    case kFetched:
      break;
    case kNoAnswer:
      return kDecideNoAnswer;
    case kErrorStatus:
      return kDecideErrorStatus;
    case kNoSignature:
      return kDecideNoSignature;
    case kWrongSignature:
      return kDecideWrongSignature;
  }
  if (installed[0] == '\0') return kDecideNoInstalledVersion;
  if (strcmp(installed, info.remote_version) == 0) return kDecideSameVersion;
  if (strcmp(mode, "YES") == 0) {
    // The version names the patch file and a line of the install script; a
    // version that could escape either is no offer.
    if (!version_is_safe_for_file_name(info.remote_version)) return kDecideUnsafeVersion;
    if (info.checksum_word == kBrokenChecksum) return kDecideBrokenChecksum;
    if (signed_file && info.checksum_word != kChecksum) return kDecideNoChecksum;
    return kDecideDownload;
  }
  if (strcmp(mode, "NO") == 0) {
    return address_is_web_page(info.update_address) ? kDecidePage : kDecidePageNotWeb;
  }
  return kDecideUnknownMode;
}

UpdateOffer choose_offer(const char* installed, const UpdateInfo& info, const char* mode,
                         bool signed_file) {
  switch (decide_update(kFetched, installed, info, mode, signed_file)) {
    case kDecideDownload:
      return kOfferDownload;
    case kDecidePage:
      return kOfferPage;
    default:
      return kNoOffer;
  }
}
