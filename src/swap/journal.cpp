#include "swap/journal.h"

#include <string.h>

#include "platform/platform.h"
#include "request/text.h"
#include "swap/mod_files.h"

const char kJournalFile[] = "launcher.journal";
const char kJournalTempFile[] = "launcher.journal.tmp";

namespace {

const char kJournalHeader[] =
    "# launcher.journal: the files this launcher renamed for a run that has not ended.\r\n"
    "# If the launcher is interrupted, its next start renames every ACTIVE name below\r\n"
    "# back to its INACTIVE name, last line first, and then removes this file.\r\n"
    "# One pair a line: INACTIVE > ACTIVE\r\n";
const char kSeparator[] = " > ";

// The journal's work space: large, so it lives outside the stack, and fixed,
// so no path can leak it. Only the launcher's main thread touches the journal.
struct Scratch {
  RenamePlan pairs;   // a journal read back
  RenamePlan merged;  // the plan and the pairs still waiting
  char text[kJournalMaxBytes];
};
Scratch g_scratch;

// A name Windows could have renamed: not empty, at most 511 bytes, no
// control character and no '>', which also keeps the line's separator unique.
bool name_fits_journal(const char* name, size_t length) {
  if (length == 0 || length >= kPlanNameSize) return false;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == '>') return false;
  }
  return true;
}

bool append_bytes(char* text, unsigned size, unsigned* used, const char* bytes, size_t length) {
  if (length > size - *used) return false;
  memcpy(text + *used, bytes, length);
  *used += static_cast<unsigned>(length);
  return true;
}

// Adds the line `start`..`end` to `pairs` when it is a pair.
void parse_line(const char* start, const char* end, RenamePlan* pairs) {
  if (end > start && end[-1] == '\r') --end;
  if (start == end || *start == '#') return;
  const char* mark = static_cast<const char*>(memchr(start, '>', end - start));
  if (!mark || mark == start || mark + 1 == end || mark[-1] != ' ' || mark[1] != ' ') return;
  size_t inactive_length = (mark - 1) - start;
  size_t active_length = end - (mark + 2);
  if (!name_fits_journal(start, inactive_length) || !name_fits_journal(mark + 2, active_length)) {
    return;
  }
  char inactive[kPlanNameSize];
  char active[kPlanNameSize];
  memcpy(inactive, start, inactive_length);
  inactive[inactive_length] = '\0';
  memcpy(active, mark + 2, active_length);
  active[active_length] = '\0';
  add_pair(pairs, inactive, active, kExtraPair);
}

// The journal's pairs into `pairs`. False when there is no journal or it
// could not be read; a journal of junk gives an empty list.
bool read_journal(RenamePlan* pairs, char* text) {
  clear_plan(pairs);
  unsigned length = 0;
  if (!plat_read_file_start(kJournalFile, text, kJournalMaxBytes, &length)) return false;
  parse_journal(text, length, pairs);
  return true;
}

bool anything_left(const RenamePlan& pairs) {
  for (unsigned i = 0; i < pairs.count; ++i) {
    if (still_waiting(pairs, i)) return true;
  }
  return false;
}

bool same_pair(const RenamePlan& a, unsigned i, const RenamePlan& b, unsigned j) {
  return strcmp(inactive_name(a, i), inactive_name(b, j)) == 0 &&
         strcmp(active_name(a, i), active_name(b, j)) == 0;
}

bool in_plan(const RenamePlan& plan, const RenamePlan& pairs, unsigned j) {
  for (unsigned i = 0; i < plan.count; ++i) {
    if (same_pair(plan, i, pairs, j)) return true;
  }
  return false;
}

// `plan`, then the pairs of the journal on disk that still wait to be put
// back and are not in `plan`. False when there is a journal that cannot be
// read: replacing it would forget what it lists.
bool merge_waiting_pairs(const RenamePlan& plan, RenamePlan* merged, RenamePlan* old, char* text) {
  memcpy(merged, &plan, sizeof plan);
  if (!plat_file_exists(kJournalFile)) return true;
  if (!read_journal(old, text)) return false;
  for (unsigned j = 0; j < old->count; ++j) {
    if (in_plan(plan, *old, j) || !still_waiting(*old, j)) {
      continue;
    }
    add_pair(merged, inactive_name(*old, j), active_name(*old, j), kExtraPair);
  }
  return true;
}

bool write_file_through(const char* name, const char* text, unsigned length) {
  PlatHandle file = plat_create_file(name);
  if (!file) return false;
  unsigned written = 0;
  bool ok = plat_write_file(file, text, length, &written) && written == length &&
            plat_flush_file(file);
  plat_close_handle(file);
  return ok;
}

}  // namespace

unsigned format_journal(const RenamePlan& plan, char* text, unsigned size) {
  unsigned used = 0;
  if (!append_bytes(text, size, &used, kJournalHeader, sizeof kJournalHeader - 1)) return 0;
  for (unsigned i = 0; i < plan.count; ++i) {
    const char* inactive = inactive_name(plan, i);
    const char* active = active_name(plan, i);
    size_t inactive_length = strlen(inactive);
    size_t active_length = strlen(active);
    if (!name_fits_journal(inactive, inactive_length) || !name_fits_journal(active, active_length)) {
      continue;
    }
    // A pair goes in whole or not at all.
    if (inactive_length + active_length + 5 > size - used) break;
    append_bytes(text, size, &used, inactive, inactive_length);
    append_bytes(text, size, &used, kSeparator, 3);
    append_bytes(text, size, &used, active, active_length);
    append_bytes(text, size, &used, "\r\n", 2);
  }
  return used;
}

void parse_journal(const char* text, unsigned length, RenamePlan* pairs) {
  const char* end = text + length;
  const char* line = text;
  while (line < end) {
    const char* newline = static_cast<const char*>(memchr(line, '\n', end - line));
    const char* line_end = newline ? newline : end;
    parse_line(line, line_end, pairs);
    line = newline ? newline + 1 : end;
  }
}

void repair_from_journal() {
  // A temporary journal is never the real one: a kill cut its writing short.
  if (plat_file_exists(kJournalTempFile)) plat_delete_file(kJournalTempFile);
  if (!plat_file_exists(kJournalFile)) return;
  RenamePlan& pairs = g_scratch.pairs;
  if (!read_journal(&pairs, g_scratch.text)) return;
  restore_plan(pairs, pairs.count);
  if (!anything_left(pairs)) plat_delete_file(kJournalFile);
}

bool write_journal(const RenamePlan& plan) {
  if (!merge_waiting_pairs(plan, &g_scratch.merged, &g_scratch.pairs, g_scratch.text)) {
    return false;
  }
  unsigned length = format_journal(g_scratch.merged, g_scratch.text, kJournalMaxBytes);
  bool ok = length > 0 && write_file_through(kJournalTempFile, g_scratch.text, length) &&
            plat_replace_file(kJournalTempFile, kJournalFile);
  if (!ok) plat_delete_file(kJournalTempFile);
  return ok;
}

void settle_journal() {
  if (!plat_file_exists(kJournalFile)) return;
  if (read_journal(&g_scratch.pairs, g_scratch.text) && !anything_left(g_scratch.pairs)) {
    plat_delete_file(kJournalFile);
  }
}

bool journal_lists(const char* inactive, const char* active) {
  if (!plat_file_exists(kJournalFile) || !read_journal(&g_scratch.pairs, g_scratch.text)) {
    return false;
  }
  for (unsigned i = 0; i < g_scratch.pairs.count; ++i) {
    if (equals_ignoring_case(inactive_name(g_scratch.pairs, i), inactive) &&
        equals_ignoring_case(active_name(g_scratch.pairs, i), active)) {
      return true;
    }
  }
  return false;
}
