/*
 * Byte-string helpers that fold only A-Z, copy or append only when the whole result fits, scan and
 * print unsigned decimals without the C library's 64-bit formats, check names against Windows'
 * rules for the game folder, and convert SHA-256 digests to and from lower-case hex.
 */
#include "request/text.h"

#include <stdio.h>
#include <string.h>

static char fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // The bytes are compared before the end test, so a NUL equals only a NUL and a string that is
    // a prefix of the other is unequal.
    if (fold(*a) != fold(*b)) return false;
    if (*a == '\0') return true;
  }
}

bool copy_text(char* buffer, size_t size, const char* text) {
  size_t length = strlen(text);
  if (length >= size) return false;
  memcpy(buffer, text, length + 1);
  return true;
}

bool append_text(char* buffer, size_t size, const char* text) {
  size_t used = strlen(buffer);
  if (used >= size) return false;
  return copy_text(buffer + used, size - used, text);
}

bool starts_with_ignoring_case(const char* text, const char* prefix) {
  // A text shorter than the prefix stops at its NUL, which matches no prefix letter.
  for (; *prefix; ++text, ++prefix) {
    if (fold(*text) != fold(*prefix)) return false;
  }
  return true;
}

bool has_control_character(const char* text, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F) return true;
  }
  return false;
}

bool scan_decimal(const char** cursor, unsigned* value) {
  const char* p = *cursor;
  unsigned number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    unsigned digit = static_cast<unsigned>(*p - '0');
    // Tested before multiplying: 429496729 then 5 passes as 4294967295, but then 6 fails since
    // (4294967295 - 6) / 10 is 429496728.
    if (number > (0xFFFFFFFFu - digit) / 10) return false;
    number = number * 10 + digit;
  }
  if (p == *cursor) return false;
  *cursor = p;
  *value = number;
  return true;
}

bool is_game_folder_name(const char* name) {
  if (name[0] == '\0' || name[0] == '\\') return false;
  const char* part = name;
  for (const char* p = name;; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\\' || c == '\0') {
      // Windows drops the dots and blanks a part ends in (so a part of
      // nothing else walks up or stays where it is) and reads a doubled
      // backslash as one: such a name is another spelling of a name, which
      // comparing names letter by letter would take for a different file.
      if (p == part || p[-1] == '.' || p[-1] == ' ') return false;
      if (c == '\0') return true;
      part = p + 1;
      continue;
    }
    if (c < 0x20 || c == 0x7F || strchr("<>:\"/|?*", c)) return false;
  }
}

void format_megabytes(uint64_t bytes, char* text, size_t size) {
  const uint64_t kMegabyte = 1048576;
  // In two steps, so no size can overflow.
  uint64_t tenths = bytes / kMegabyte * 10 + (bytes % kMegabyte * 10 + kMegabyte - 1) / kMegabyte;
  char whole[kDecimalSize];
  format_decimal(tenths / 10, whole);
  snprintf(text, size, "%s.%u", whole, static_cast<unsigned>(tenths % 10));
}

void format_decimal(uint64_t value, char* text) {
  char digits[kDecimalSize];
  unsigned count = 0;
  // A do-while so zero still gives "0"; digits come out lowest first and are reversed.
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (unsigned i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  text[count] = '\0';
}

namespace {

const char kLowerHexDigits[] = "0123456789abcdef";

int lower_hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool read_digest_hex(const char* hex, unsigned char digest[32]) {
  for (unsigned i = 0; i < 32; ++i) {
    int high = lower_hex_value(hex[2 * i]);
    // The low digit is read only after a valid high one, so a NUL stops the walk without reading
    // past it.
    int low = high < 0 ? -1 : lower_hex_value(hex[2 * i + 1]);
    if (low < 0) return false;
    digest[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return true;
}

void write_digest_hex(const unsigned char digest[32], char* hex) {
  for (unsigned i = 0; i < 32; ++i) {
    hex[2 * i] = kLowerHexDigits[digest[i] >> 4];
    hex[2 * i + 1] = kLowerHexDigits[digest[i] & 15];
  }
}
