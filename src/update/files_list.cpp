#include "update/files_list.h"

#include <string.h>

#include "request/text.h"
#include "update/version_file.h"

namespace {

const char kVersionWord[] = "version";
const unsigned kVersionMaxLength = sizeof FilesList().version - 1;  // 31
const unsigned kSizeMaxDigits = 19;  // 19 digits always fit in 64 bits
const unsigned kNameMaxLength = kListNameSize - 1;

// One line of the list, without its CR LF.
struct Line {
  const char* start;
  unsigned length;
};

// Splits `line` at its tabs into `fields`; false when it has another number
// of fields than `count`.
bool split_fields(const Line& line, Line* fields, unsigned count) {
  unsigned found = 0;
  const char* field = line.start;
  const char* end = line.start + line.length;
  for (const char* p = line.start;; ++p) {
    if (p == end || *p == '\t') {
      if (found == count) return false;
      fields[found].start = field;
      fields[found].length = static_cast<unsigned>(p - field);
      ++found;
      if (p == end) break;
      field = p + 1;
    }
  }
  return found == count;
}

bool field_is(const Line& field, const char* text) {
  return field.length == strlen(text) && memcmp(field.start, text, field.length) == 0;
}

bool read_version(const Line& field, char* version) {
  if (field.length == 0 || field.length > kVersionMaxLength) return false;
  memcpy(version, field.start, field.length);
  version[field.length] = '\0';
  return version_is_safe_for_file_name(version);
}

// 64 lower-case hex digits: one spelling of each digest, as the files on the
// server are named by it.
bool read_digest(const Line& field, unsigned char* digest) {
  return field.length == kDigestHexLength && read_digest_hex(field.start, digest);
}

// 1 to 19 digits without a leading 0: a file is never empty, and a size has
// one spelling.
bool read_size(const Line& field, uint64_t* size) {
  if (field.length == 0 || field.length > kSizeMaxDigits || field.start[0] == '0') return false;
  uint64_t value = 0;
  for (unsigned i = 0; i < field.length; ++i) {
    char c = field.start[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  *size = value;
  return true;
}

// What can be told of a name without the launcher's tables: it stays inside
// the game folder and has one spelling. Windows drops the dots and blanks
// that end a part, so a part of nothing else ("..", ". .") walks up.
bool name_stays_in_folder(const char* name, unsigned length) {
  if (length == 0 || length > kNameMaxLength) return false;
  if (name[0] == ' ' || name[length - 1] == ' ' || name[0] == '\\') return false;
  bool part_has_more = false;  // the part so far holds something besides dots and blanks
  for (unsigned i = 0; i <= length; ++i) {
    char c = i < length ? name[i] : '\\';
    if (c == '\\') {
      if (!part_has_more) return false;  // an empty part, or one of dots and blanks only
      part_has_more = false;
      continue;
    }
    if (c == '/' || c == ':') return false;
    if (c != '.' && c != ' ') part_has_more = true;
  }
  return true;
}

bool read_name(const Line& field, ListedNameCheck known, char* name) {
  if (!name_stays_in_folder(field.start, field.length)) return false;
  memcpy(name, field.start, field.length);
  name[field.length] = '\0';
  return known && known(name);
}

bool read_file_line(const Line& line, ListedNameCheck known, ListedFile* file) {
  Line fields[3];
  return split_fields(line, fields, 3) && read_digest(fields[0], file->sha256) &&
         read_size(fields[1], &file->size) && read_name(fields[2], known, file->name);
}

// Every byte printable ASCII or a tab: the CR and LF that end lines are
// found by the caller.
bool printable(const Line& line) {
  for (unsigned i = 0; i < line.length; ++i) {
    unsigned char c = static_cast<unsigned char>(line.start[i]);
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

bool read_list(const char* text, unsigned length, ListedNameCheck known, FilesList* list) {
  if (length > kFilesListMaxBytes || length < 2 || text[length - 2] != '\r' ||
      text[length - 1] != '\n') {
    return false;
  }
  unsigned position = 0;
  for (unsigned number = 1; position < length; ++number) {
    Line line = {text + position, 0};
    while (text[position + line.length] != '\r' && text[position + line.length] != '\n') {
      ++line.length;
    }
    // A CR or LF alone, not a CR LF, ends no line.
    position += line.length;
    if (text[position] != '\r' || text[position + 1] != '\n') return false;
    position += 2;
    if (!printable(line)) return false;
    if (number == 1) {
      Line fields[2];
      if (!split_fields(line, fields, 2) || !field_is(fields[0], kVersionWord) ||
          !read_version(fields[1], list->version)) {
        return false;
      }
      continue;
    }
    if (list->count == kMaxListedFiles) return false;
    ListedFile* file = &list->files[list->count];
    if (!read_file_line(line, known, file)) return false;
    for (unsigned i = 0; i < list->count; ++i) {
      if (equals_ignoring_case(list->files[i].name, file->name)) return false;
    }
    ++list->count;
  }
  return list->count > 0;
}

}  // namespace

bool parse_files_list(const char* text, unsigned length, ListedNameCheck known, FilesList* list) {
  list->version[0] = '\0';
  list->count = 0;
  if (read_list(text, length, known, list)) return true;
  list->version[0] = '\0';
  list->count = 0;
  return false;
}
