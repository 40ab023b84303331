/*
 * Reads, writes and removes update.part, the record of a partly downloaded patch.
 * format_resume_record writes four key=value lines, and parse_resume_record takes text back only
 * when every line ends CR LF, each of the four keys appears exactly once in any order, and every
 * value fits its field. read_resume_record parses at most the first 1024 bytes of the file; any
 * failure means no record.
 */
#include "update/resume_record.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "request/text.h"

namespace {

const char kRecordFile[] = "update.part";
// Room for the longest whole record (under 900 bytes) and more.
const unsigned kRecordFileSize = 1024;

// The order matches kKeys, so a key's index in kKeys is its Field.
enum Field { kVersion, kAddress, kValidator, kLength, kFieldCount };
const char* const kKeys[kFieldCount] = {"version", "address", "validator", "length"};

// Copies `value` (`size` bytes, not NUL-terminated) into `buffer` when it
// fits whole and holds no control character.
bool take_text(const char* value, size_t size, char* buffer, size_t room) {
  // The check `size >= room` keeps a byte for the NUL, so a 32-byte version buffer takes at most
  // 31 characters; an empty value is refused.
  if (size == 0 || size >= room || has_control_character(value, size)) return false;
  memcpy(buffer, value, size);
  buffer[size] = '\0';
  return true;
}

bool take_length(const char* value, size_t size, unsigned* length) {
  // Ten digits and the NUL fit, so an eleven-digit value fails in take_text.
  char digits[11];  // 4294967295
  const char* cursor = digits;
  return take_text(value, size, digits, sizeof digits) && scan_decimal(&cursor, length) &&
         *cursor == '\0' && *length != 0;
}

bool take_field(Field field, const char* value, size_t size, ResumeRecord* record) {
  switch (field) {
    case kVersion:
      return take_text(value, size, record->version, sizeof record->version);
    case kAddress:
      return take_text(value, size, record->address, sizeof record->address);
    case kValidator:
      return take_text(value, size, record->validator, sizeof record->validator);
    case kLength:
      return take_length(value, size, &record->length);
    case kFieldCount:
      break;
  }
  return false;
}

}  // namespace

bool format_resume_record(const ResumeRecord& record, char* text, size_t size) {
  int written = snprintf(text, size, "version=%s\naddress=%s\nvalidator=%s\nlength=%u\n",
                         record.version, record.address, record.validator, record.length);
  // A count equal to `size` means snprintf cut the text short.
  return written >= 0 && static_cast<size_t>(written) < size;
}

bool parse_resume_record(const char* text, size_t length, ResumeRecord* record) {
  bool seen[kFieldCount] = {};
  const char* end = text + length;
  for (const char* line = text; line < end;) {
    // A CR that is the last byte has no LF after it, so that line counts as cut short.
    const char* stop = static_cast<const char*>(memchr(line, '\r', end - line));
    // A line without its CR LF is one a killed write cut short.
    if (!stop || stop + 1 >= end || stop[1] != '\n') return false;
    // Only the first '=' splits the line, so a value such as a validator may hold more of them.
    const char* equals = static_cast<const char*>(memchr(line, '=', stop - line));
    if (!equals) return false;
    size_t key_size = equals - line;
    int field = 0;
    // Comparing lengths first keeps "versionx" or "ver" from matching "version".
    while (field < kFieldCount && !(strlen(kKeys[field]) == key_size &&
                                    memcmp(kKeys[field], line, key_size) == 0)) {
      ++field;
    }
    if (field == kFieldCount || seen[field]) return false;
    if (!take_field(static_cast<Field>(field), equals + 1, stop - equals - 1, record)) return false;
    seen[field] = true;
    // Steps past both CR and LF.
    line = stop + 2;
  }
  // A record lacking any key, say no length line, is refused.
  for (bool field_seen : seen) {
    if (!field_seen) return false;
  }
  return true;
}

bool read_resume_record(ResumeRecord* record) {
  char text[kRecordFileSize];
  unsigned length = 0;
  // A longer file is cut inside a line, which the parser refuses.
  return plat_file_exists(kRecordFile) &&
         plat_read_file_start(kRecordFile, text, sizeof text, &length) &&
         parse_resume_record(text, length, record);
}

bool write_resume_record(const ResumeRecord& record) {
  char text[kRecordFileSize];
  return format_resume_record(record, text, sizeof text) &&
         plat_write_text_file(kRecordFile, text);
}

void remove_resume_record() {
  if (plat_file_exists(kRecordFile)) plat_delete_file(kRecordFile);
}
