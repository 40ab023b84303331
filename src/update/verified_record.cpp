/*
 * Reads and writes the launcher.verified record. parse_verified_record cuts the text at line
 * feeds, and read_line splits each line with next_field into digest, size and time, then takes the
 * rest as the name; a line that fails any check is dropped. format_verified_record builds the text
 * back with append, returning 0 rather than a partial record. read_verified_record and
 * write_verified_record share the one buffer g_text. record_vouches is a linear search for an
 * entry matching in all four values.
 */
#include "update/verified_record.h"

#include <string.h>

#include "platform/platform.h"
#include "request/record_file.h"
#include "request/text.h"

namespace {

const char kTempFile[] = "launcher.verified.tmp";
// The header has no tab, so on reading its whole line is the first field, which is not 64
// characters, and the line is skipped.
const char kHeader[] =
    "# launcher.verified: files of the modification the launcher hashed and found as its list "
    "says; it hashes one again when its size, last-write time or listed hash changes. Safe to "
    "delete.\r\n";

// The field from `*cursor` to the next tab (or `end`); the cursor moves
// past the tab.
const char* next_field(const char** cursor, const char* end, unsigned* length) {
  const char* start = *cursor;
  const char* p = start;
  while (p < end && *p != '\t') ++p;
  *length = static_cast<unsigned>(p - start);
  *cursor = p < end ? p + 1 : p;
  return start;
}

// Decimal digits that fit in 64 bits.
bool read_number(const char* text, unsigned length, uint64_t* value) {
  // Twenty digits is the length of UINT64_MAX, 18446744073709551615.
  if (length == 0 || length > 20) return false;
  *value = 0;
  for (unsigned i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // For example, a value of 1844674407370955161 followed by the digit 6: (UINT64_MAX - 6) / 10
    // is 1844674407370955160, which is smaller, so 18446744073709551616 is refused before it
    // wraps.
    if (*value > (UINT64_MAX - digit) / 10) return false;
    *value = *value * 10 + digit;
  }
  return true;
}

bool read_line(const char* line, const char* end, VerifiedFile* file) {
  unsigned length = 0;
  const char* digest = next_field(&line, end, &length);
  if (length != kDigestHexLength || !read_digest_hex(digest, file->sha256)) return false;
  const char* size = next_field(&line, end, &length);
  if (!read_number(size, length, &file->size)) return false;
  const char* time = next_field(&line, end, &length);
  if (!read_number(time, length, &file->last_write)) return false;
  // The name runs to the line's end: it holds no tab, and no control character.
  const char* name = line;
  length = static_cast<unsigned>(end - name);
  // The name must leave one byte for its NUL.
  if (length == 0 || length >= sizeof file->name || has_control_character(name, length)) {
    return false;
  }
  memcpy(file->name, name, length);
  file->name[length] = '\0';
  return true;
}

}  // namespace

void parse_verified_record(const char* text, unsigned length, VerifiedRecord* record) {
  record->count = 0;
  const char* end = text + length;
  for (const char* line = text; line < end && record->count < kMaxListedFiles;) {
    const char* feed = static_cast<const char*>(memchr(line, '\n', end - line));
    // A last line without its line feed may be cut: skipped.
    if (!feed) break;
    // A CR before the line feed is dropped, so CR LF and bare LF lines read alike.
    const char* line_end = feed > line && feed[-1] == '\r' ? feed - 1 : feed;
    // A rejected line does not advance the count, so the next line overwrites whatever it partly
    // wrote into that slot.
    if (read_line(line, line_end, &record->files[record->count])) ++record->count;
    line = feed + 1;
  }
}

namespace {

// Appends `length` bytes of `piece` when they fit with a NUL after them.
bool append(char* text, unsigned size, unsigned* used, const char* piece, unsigned length) {
  // One byte is always kept for the NUL. With size 10, used 6 and length 4, the piece is refused
  // because it would leave no room for the NUL.
  if (length >= size - *used) return false;
  memcpy(text + *used, piece, length);
  *used += length;
  text[*used] = '\0';
  return true;
}

// In decimal, without the C runtime's formats: one spelling on every system.
bool append_number(char* text, unsigned size, unsigned* used, uint64_t value) {
  char digits[kDecimalSize];
  format_decimal(value, digits);
  return append(text, size, used, digits, static_cast<unsigned>(strlen(digits)));
}

}  // namespace

unsigned format_verified_record(const VerifiedRecord& record, char* text, unsigned size) {
  unsigned used = 0;
  // The zero check keeps `size - *used` in append from wrapping around.
  if (size == 0 || !append(text, size, &used, kHeader, sizeof kHeader - 1)) return 0;
  // The bound also guards a count larger than the array.
  for (unsigned i = 0; i < record.count && i < kMaxListedFiles; ++i) {
    const VerifiedFile& file = record.files[i];
    char digest[kDigestHexLength];
    write_digest_hex(file.sha256, digest);
    bool ok = append(text, size, &used, digest, kDigestHexLength) && append(text, size, &used, "\t", 1) &&
              append_number(text, size, &used, file.size) && append(text, size, &used, "\t", 1) &&
              append_number(text, size, &used, file.last_write) &&
              append(text, size, &used, "\t", 1) &&
              append(text, size, &used, file.name, static_cast<unsigned>(strlen(file.name))) &&
              append(text, size, &used, "\r\n", 2);
    // A record that does not fit is not returned in part.
    if (!ok) return 0;
  }
  return used;
}

namespace {

// One record's text at a time: only the folder check reads and writes it.
char g_text[kVerifiedRecordMaxBytes];

}  // namespace

void read_verified_record(VerifiedRecord* record) {
  record->count = 0;
  unsigned length = 0;
  // A missing or unreadable file leaves the record empty, so every file is hashed again.
  if (!plat_read_file_start(kVerifiedRecordFile, g_text, sizeof g_text, &length)) return;
  parse_verified_record(g_text, length, record);
}

bool write_verified_record(const VerifiedRecord& record) {
  unsigned length = format_verified_record(record, g_text, sizeof g_text);
  // A length of 0 means the text did not fit, and nothing is written.
  return length != 0 && replace_record_file(kVerifiedRecordFile, kTempFile, g_text, length);
}

bool record_vouches(const VerifiedRecord& record, const char* name, uint64_t size,
                    uint64_t last_write, const unsigned char* sha256) {
  for (unsigned i = 0; i < record.count && i < kMaxListedFiles; ++i) {
    const VerifiedFile& file = record.files[i];
    if (file.size == size && file.last_write == last_write &&
        memcmp(file.sha256, sha256, 32) == 0 && equals_ignoring_case(file.name, name)) {
      return true;
    }
  }
  return false;
}
