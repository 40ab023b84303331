#include "swap/journal.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "request/record_file.h"
#include "request/text.h"
#include "swap/mod_files.h"
#include "swap/repair_moves.h"

const char kJournalFile[] = "launcher.journal";
const char kJournalTempFile[] = "launcher.journal.tmp";
const char kJournalBadFile[] = "launcher.journal.bad";

namespace {

// The first line says the lines below carry proofs; a journal without it
// comes from an older release.
const char kFormatMark[] = "# launcher.journal, format 2";
const char kJournalHeader[] =
    "# launcher.journal, format 2: the files this launcher renamed for a run that has not\r\n"
    "# ended. If the launcher is interrupted, its next start renames every ACTIVE name\r\n"
    "# below back to its INACTIVE name, last line first, but only when the file there is\r\n"
    "# the very file the launcher moved: \"file VOLUME:INDEX:CREATED\" identifies it (by\r\n"
    "# its index, or by its creation time where the volume renumbers renamed files);\r\n"
    "# \"none\": there was nothing to rename. Then it removes this file.\r\n"
    "# One pair a line: INACTIVE > ACTIVE > file ... or none\r\n";
const char kSeparator[] = " > ";
const char kNoFile[] = "none";
// "file " + 8 + ':' + 32 + ':' + 16 hex digits + " index" or " created".
const char kFileWord[] = "file ";
const unsigned kProofDigits = 8 + 1 + 32 + 1 + 16;
// A repair line: the word, 64 lower-case hex digits, a blank, the name. The
// comment before the repair lines goes with them.
const char kRepairWord[] = "repair ";
const char kRepairComment[] =
    "# repair SHA256 NAME: NAME.part, of that SHA-256, replaces NAME, kept as NAME.damaged\r\n";
const char kRepairCommentStart[] = "# repair ";

// The journal's work space: large, so it lives outside the stack, and fixed,
// so no path can leak it. Only the launcher's main thread touches the journal.
struct Scratch {
  RenamePlan pairs;   // a journal read back
  RenamePlan merged;  // the pairs still waiting, then the plan
  bool waiting[kPlanMaxPairs];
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

// The proof of a pair as its line's last field, into `field`.
void format_proof(const PlanPair& pair, char* field, size_t size) {
  if (pair.proof != kProofFile) {
    snprintf(field, size, "%s", kNoFile);
    return;
  }
  const FileIdentity& id = pair.identity;
  snprintf(field, size, "%s%08lX:%08lX%08lX%08lX%08lX:%08lX%08lX %s", kFileWord,
           static_cast<unsigned long>(id.volume),
           static_cast<unsigned long>(id.index_high >> 32),
           static_cast<unsigned long>(id.index_high & 0xFFFFFFFFu),
           static_cast<unsigned long>(id.index_low >> 32),
           static_cast<unsigned long>(id.index_low & 0xFFFFFFFFu),
           static_cast<unsigned long>(id.created >> 32),
           static_cast<unsigned long>(id.created & 0xFFFFFFFFu),
           id.index_kept ? "index" : "created");
}

// Reads `digits` hex digits at `*cursor` into `*value` (at most 16).
bool scan_hex(const char** cursor, const char* end, unsigned digits, uint64_t* value) {
  if (end - *cursor < static_cast<long>(digits)) return false;
  uint64_t number = 0;
  for (unsigned i = 0; i < digits; ++i) {
    char c = (*cursor)[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return false;
    }
    number = (number << 4) | digit;
  }
  *cursor += digits;
  *value = number;
  return true;
}

bool scan_char(const char** cursor, const char* end, char c) {
  if (*cursor == end || **cursor != c) return false;
  ++*cursor;
  return true;
}

bool field_is(const char* start, const char* end, const char* word) {
  size_t length = strlen(word);
  return static_cast<size_t>(end - start) == length && memcmp(start, word, length) == 0;
}

// The last field of a line of this release into `pair`.
bool parse_proof(const char* start, const char* end, PlanPair* pair) {
  if (field_is(start, end, kNoFile)) {
    pair->proof = kProofNoFile;
    return true;
  }
  const size_t kWord = sizeof kFileWord - 1;
  if (static_cast<size_t>(end - start) < kWord + kProofDigits ||
      memcmp(start, kFileWord, kWord) != 0) {
    return false;
  }
  const char* p = start + kWord;
  uint64_t volume = 0;
  FileIdentity& id = pair->identity;
  if (!scan_hex(&p, end, 8, &volume) || !scan_char(&p, end, ':') ||
      !scan_hex(&p, end, 16, &id.index_high) || !scan_hex(&p, end, 16, &id.index_low) ||
      !scan_char(&p, end, ':') || !scan_hex(&p, end, 16, &id.created) ||
      !scan_char(&p, end, ' ')) {
    return false;
  }
  id.volume = static_cast<uint32_t>(volume);
  if (field_is(p, end, "index")) {
    id.index_kept = true;
  } else if (field_is(p, end, "created")) {
    id.index_kept = false;
  } else {
    return false;
  }
  pair->proof = kProofFile;
  return true;
}

// Copies the name `start`..`start + length` into `name` when it is one the
// journal may hold and one inside the game folder.
bool take_name(const char* start, size_t length, char* name) {
  if (!name_fits_journal(start, length)) return false;
  memcpy(name, start, length);
  name[length] = '\0';
  return is_game_folder_name(name);
}

bool line_starts_with(const char* start, const char* end, const char* word) {
  size_t length = strlen(word);
  return static_cast<size_t>(end - start) >= length && memcmp(start, word, length) == 0;
}

// The line `start`..`end` (without its line end) as a repair line of a name
// the launcher may replace.
bool parse_repair_line(const char* start, const char* end, char* name, unsigned char* sha256) {
  const size_t kWord = sizeof kRepairWord - 1;
  if (!line_starts_with(start, end, kRepairWord) ||
      static_cast<size_t>(end - start) < kWord + kDigestHexLength + 2 ||
      start[kWord + kDigestHexLength] != ' ') {
    return false;
  }
  if (!read_digest_hex(start + kWord, sha256)) return false;
  const char* name_start = start + kWord + kDigestHexLength + 1;
  size_t length = end - name_start;
  if (!name_fits_journal(name_start, length)) return false;
  memcpy(name, name_start, length);
  name[length] = '\0';
  return repair_name_allowed(name);
}

// The line `start`..`end` without its CR.
const char* line_content_end(const char* start, const char* end) {
  return end > start && end[-1] == '\r' ? end - 1 : end;
}

enum LineKind { kNotAPair, kPair, kSkipped, kRepair };

// Adds the line `start`..`end` to `pairs` when it is a pair it may put back.
LineKind parse_line(const char* start, const char* end, bool proven, RenamePlan* pairs) {
  end = line_content_end(start, end);
  if (start == end || *start == '#') return kNotAPair;
  const char* first = static_cast<const char*>(memchr(start, '>', end - start));
  // A repair line holds no '>', so a pair whose first name happens to begin
  // with the repair word is still read as the pair it is.
  if (!first && line_starts_with(start, end, kRepairWord)) {
    char name[kPlanNameSize];
    unsigned char sha256[32];
    return parse_repair_line(start, end, name, sha256) ? kRepair : kSkipped;
  }
  if (!first || first == start || first + 1 == end || first[-1] != ' ' || first[1] != ' ') {
    return kSkipped;
  }
  const char* second = static_cast<const char*>(memchr(first + 1, '>', end - (first + 1)));
  const char* active_end = second ? second - 1 : end;
  if (second && (second[-1] != ' ' || second + 1 == end || second[1] != ' ')) return kSkipped;
  // A line of this release has three fields, one of an older release two.
  if ((second != nullptr) != proven) return kSkipped;
  char inactive[kPlanNameSize];
  char active[kPlanNameSize];
  if (active_end < first + 2 || !take_name(start, (first - 1) - start, inactive) ||
      !take_name(first + 2, active_end - (first + 2), active)) {
    return kSkipped;
  }
  // An older journal's lines carry no proof: they are put back by their
  // names, as that release did.
  PlanPair proof = {};
  if (proven && !parse_proof(second + 2, end, &proof)) return kSkipped;
  if (!add_pair(pairs, inactive, active, kExtraPair)) return kPair;
  PlanPair& pair = pairs->pairs[pairs->count - 1];
  pair.proof = proven ? proof.proof : kProofUnknown;
  pair.identity = proof.identity;
  return kPair;
}

bool proven_format(const char* text, unsigned length) {
  size_t mark = sizeof kFormatMark - 1;
  return length >= mark && memcmp(text, kFormatMark, mark) == 0;
}

// An older journal's pairs carry no proof: each one that its names say is
// still active gets the proof of the file at its active name now, so every
// later step goes by proofs alone.
void prove_older_pairs(RenamePlan* pairs) {
  for (unsigned i = 0; i < pairs->count; ++i) {
    PlanPair& pair = pairs->pairs[i];
    if (pair.proof != kProofUnknown) continue;
    bool active = still_waiting(*pairs, i) &&
                  plat_file_identity(active_name(*pairs, i), &pair.identity);
    pair.proof = active ? kProofFile : kProofNoFile;
  }
}

// The journal's pairs into `pairs`. False when there is no journal or it
// could not be read; a journal of junk gives an empty list.
bool read_journal(RenamePlan* pairs, char* text, JournalReading* reading) {
  clear_plan(pairs);
  unsigned length = 0;
  if (!plat_read_file_start(kJournalFile, text, kJournalMaxBytes, &length)) return false;
  *reading = parse_journal(text, length, pairs);
  reading->bytes = length;
  prove_older_pairs(pairs);
  return true;
}

bool anything_left(const RenamePlan& pairs) {
  return pairs_to_put_back(pairs, g_scratch.waiting) > 0;
}

// Under the temporary name, flushed, then moved into place in one step, so
// the real name never holds half a journal.
bool write_journal_text(const char* text, unsigned length) {
  return replace_record_file(kJournalFile, kJournalTempFile, text, length);
}

// Calls `line(start, end, next)` for each line of `text`: `end` before its
// line feed, `next` after it. `line` may move the text before `next`.
template <typename LineFunction>
void for_each_line(const char* text, unsigned length, LineFunction line) {
  const char* end = text + length;
  for (const char* start = text; start < end;) {
    const char* newline = static_cast<const char*>(memchr(start, '\n', end - start));
    const char* next = newline ? newline + 1 : end;
    line(start, newline ? newline : end, next);
    start = next;
  }
}

// Finishes every repair line of `text`.
void finish_listed_repairs(const char* text, unsigned length) {
  for_each_line(text, length, [](const char* start, const char* end, const char*) {
    char name[kPlanNameSize];
    unsigned char sha256[32];
    if (parse_repair_line(start, line_content_end(start, end), name, sha256)) {
      finish_repair(name, sha256);
    }
  });
}

// Takes the repair lines, and the comment before them, out of `text`; its
// new length. A repair line the launcher may not finish stays: it is a
// skipped line, kept for a person to read.
unsigned strip_repair_lines(char* text, unsigned length) {
  unsigned kept = 0;
  for_each_line(text, length, [text, &kept](const char* start, const char* end, const char* next) {
    const char* content_end = line_content_end(start, end);
    char name[kPlanNameSize];
    unsigned char sha256[32];
    bool repair = line_starts_with(start, content_end, kRepairCommentStart) ||
                  parse_repair_line(start, content_end, name, sha256);
    size_t line_length = next - start;
    if (repair) return;
    memmove(text + kept, start, line_length);
    kept += static_cast<unsigned>(line_length);
  });
  return kept;
}

// The pairs of the journal on disk that still wait to be put back, in their
// own order, into `merged`; an older journal's are given the proof of the
// file they would put back now. False when there is a journal that cannot
// be read: replacing it would forget what it lists.
bool carry_waiting_pairs(RenamePlan* merged, RenamePlan* old, char* text) {
  clear_plan(merged);
  if (!plat_file_exists(kJournalFile)) return true;
  JournalReading reading;
  if (!read_journal(old, text, &reading)) return false;
  pairs_to_put_back(*old, g_scratch.waiting);
  for (unsigned j = 0; j < old->count; ++j) {
    if (g_scratch.waiting[j]) copy_pair(merged, *old, j);
  }
  merged->carried = merged->count;
  // A journal with a line that could not be taken is kept for a person to
  // read: this one replaces it.
  if (reading.skipped > 0) write_file_through(kJournalBadFile, text, reading.bytes);
  return true;
}

}  // namespace

unsigned format_journal(const RenamePlan& plan, char* text, unsigned size) {
  unsigned used = 0;
  if (!append_bytes(text, size, &used, kJournalHeader, sizeof kJournalHeader - 1)) return 0;
  char proof[sizeof kFileWord + kProofDigits + 16];
  for (unsigned i = 0; i < plan.count; ++i) {
    const char* inactive = inactive_name(plan, i);
    const char* active = active_name(plan, i);
    size_t inactive_length = strlen(inactive);
    size_t active_length = strlen(active);
    if (plan.pairs[i].proof == kProofUnknown || !name_fits_journal(inactive, inactive_length) ||
        !name_fits_journal(active, active_length)) {
      continue;
    }
    format_proof(plan.pairs[i], proof, sizeof proof);
    size_t proof_length = strlen(proof);
    // Every pair the activation may rename is written down, or none is.
    if (inactive_length + active_length + proof_length + 8 > size - used) return 0;
    append_bytes(text, size, &used, inactive, inactive_length);
    append_bytes(text, size, &used, kSeparator, 3);
    append_bytes(text, size, &used, active, active_length);
    append_bytes(text, size, &used, kSeparator, 3);
    append_bytes(text, size, &used, proof, proof_length);
    append_bytes(text, size, &used, "\r\n", 2);
  }
  return used;
}

JournalReading parse_journal(const char* text, unsigned length, RenamePlan* pairs) {
  JournalReading reading = {proven_format(text, length), 0, length, 0};
  const char* end = text + length;
  const char* line = text;
  while (line < end) {
    const char* newline = static_cast<const char*>(memchr(line, '\n', end - line));
    const char* line_end = newline ? newline : end;
    LineKind kind = parse_line(line, line_end, reading.proven, pairs);
    if (kind == kSkipped) ++reading.skipped;
    if (kind == kRepair) ++reading.repairs;
    line = newline ? newline + 1 : end;
  }
  return reading;
}

void repair_from_journal() {
  // A temporary journal is never the real one: a kill cut its writing short.
  if (plat_file_exists(kJournalTempFile)) plat_delete_file(kJournalTempFile);
  if (!plat_file_exists(kJournalFile)) return;
  RenamePlan& pairs = g_scratch.pairs;
  JournalReading reading;
  if (!read_journal(&pairs, g_scratch.text, &reading)) return;
  restore_plan(pairs, pairs.count);
  if (reading.repairs > 0) finish_listed_repairs(g_scratch.text, reading.bytes);
  if (!anything_left(pairs) && reading.skipped == 0) {
    plat_delete_file(kJournalFile);
  } else if (reading.repairs > 0) {
    // Finished, each repair line goes; what else the journal holds stays.
    write_journal_text(g_scratch.text, strip_repair_lines(g_scratch.text, reading.bytes));
  }
}

bool write_journal(RenamePlan* plan) {
  RenamePlan& merged = g_scratch.merged;
  if (!carry_waiting_pairs(&merged, &g_scratch.pairs, g_scratch.text)) return false;
  for (unsigned i = 0; i < plan->count; ++i) {
    if (!copy_pair(&merged, *plan, i)) return false;
  }
  record_identities(&merged);
  copy_plan(plan, merged);
  unsigned length = format_journal(*plan, g_scratch.text, kJournalMaxBytes);
  if (length == 0) {
    plat_delete_file(kJournalTempFile);
    return false;
  }
  return write_journal_text(g_scratch.text, length);
}

bool journal_repairs(const RepairMove* moves, unsigned count) {
  char* text = g_scratch.text;
  // Less than the reader's room, so every line added is read back.
  const unsigned kRoom = kJournalMaxBytes - 1;
  unsigned length = 0;
  if (plat_file_exists(kJournalFile)) {
    if (!plat_read_file_start(kJournalFile, text, kJournalMaxBytes, &length) || length > kRoom) {
      return false;
    }
    if (length > 0 && text[length - 1] != '\n' && !append_bytes(text, kRoom, &length, "\r\n", 2)) {
      return false;
    }
  } else if (!append_bytes(text, kRoom, &length, kJournalHeader, sizeof kJournalHeader - 1)) {
    return false;
  }
  if (!append_bytes(text, kRoom, &length, kRepairComment, sizeof kRepairComment - 1)) return false;
  for (unsigned i = 0; i < count; ++i) {
    size_t name_length = strlen(moves[i].name);
    if (!name_fits_journal(moves[i].name, name_length)) return false;
    char hex[kDigestHexLength];
    write_digest_hex(moves[i].sha256, hex);
    if (!append_bytes(text, kRoom, &length, kRepairWord, sizeof kRepairWord - 1) ||
        !append_bytes(text, kRoom, &length, hex, sizeof hex) ||
        !append_bytes(text, kRoom, &length, " ", 1) ||
        !append_bytes(text, kRoom, &length, moves[i].name, name_length) ||
        !append_bytes(text, kRoom, &length, "\r\n", 2)) {
      return false;
    }
  }
  return write_journal_text(text, length);
}

bool drop_journal_repairs() {
  char* text = g_scratch.text;
  unsigned length = 0;
  if (!plat_file_exists(kJournalFile)) return true;
  if (!plat_read_file_start(kJournalFile, text, kJournalMaxBytes, &length)) return false;
  length = strip_repair_lines(text, length);
  bool anything_else = false;
  for_each_line(text, length, [&anything_else](const char* start, const char* end, const char*) {
    end = line_content_end(start, end);
    if (start != end && *start != '#') anything_else = true;
  });
  if (!anything_else) return plat_delete_file(kJournalFile);
  return write_journal_text(text, length);
}

void settle_journal() {
  if (!plat_file_exists(kJournalFile)) return;
  JournalReading reading;
  if (read_journal(&g_scratch.pairs, g_scratch.text, &reading) &&
      !anything_left(g_scratch.pairs) && reading.skipped == 0) {
    plat_delete_file(kJournalFile);
  }
}

bool journal_waits() {
  if (!plat_file_exists(kJournalFile)) return false;
  JournalReading reading;
  return !read_journal(&g_scratch.pairs, g_scratch.text, &reading) || anything_left(g_scratch.pairs);
}

namespace {

// Whether the journal on disk lists a pair `matches` takes; a journal that
// cannot be read lists none.
template <typename PairTest>
bool journal_lists_pair(PairTest matches) {
  JournalReading reading;
  if (!plat_file_exists(kJournalFile) || !read_journal(&g_scratch.pairs, g_scratch.text, &reading)) {
    return false;
  }
  for (unsigned i = 0; i < g_scratch.pairs.count; ++i) {
    if (matches(inactive_name(g_scratch.pairs, i), active_name(g_scratch.pairs, i))) return true;
  }
  return false;
}

}  // namespace

bool journal_lists(const char* inactive, const char* active) {
  return journal_lists_pair([inactive, active](const char* listed_inactive,
                                               const char* listed_active) {
    return equals_ignoring_case(listed_inactive, inactive) &&
           equals_ignoring_case(listed_active, active);
  });
}

bool journal_names(const char* name) {
  return journal_lists_pair([name](const char* listed_inactive, const char* listed_active) {
    return equals_ignoring_case(listed_inactive, name) || equals_ignoring_case(listed_active, name);
  });
}
