/*
 * Turns the DiagnoseFacts gathered by the checks into the report text the player reads. Each
 * report_* section looks at its facts and calls add_line. add_line marks the line by its kind,
 * counts the problem, wraps the line at kReportColumns through wrap() and appends it, always
 * leaving kReservedRoom bytes free. Once one line fails to fit, every later line is dropped.
 * Afterwards, finish() shifts the text to put a summary in front of it and, if lines were dropped,
 * adds the cut line at the end. Values that come from files, the registry or the server go through
 * shown() or printable() before they are formatted.
 */
#include "launch/diagnose_report.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "launch/run_plan.h"
#include "request/player_texts.h"
#include "request/settings.h"
#include "request/text.h"

namespace {

// Ends the findings that nothing on the player's computer can fix, such as a bad version file or
// signature on the server.
const char kTellTheTeam[] = "Fix: nothing to do on this computer; tell Karvend 2's team.";
// Inserted after "so" in update findings whenever the start shows no update question.
const char kNoOffer[] = "the start offers no update";

// Around a part of a finding that must stay on one line (a command, a path,
// an address): the wrapping breaks nowhere inside it. Neither byte can be in
// a Windows file name, and shown() turns them into '?' elsewhere.
#define KEEP "\x01"
// Both markers are string literals, so they join the format literals next to them; wrap() compares
// only their first byte.
#define END_KEEP "\x02"

// Kept free at the end of the text until the last line: the summary goes
// before the lines, and a line that says the rest was cut goes after them.
const unsigned kReservedRoom = 192;
// With a two-digit problem count, the longer summary is 78 bytes and this line is 78 bytes: 78 +
// 78 + NUL = 157, which is within kReservedRoom, so finish() can always add both.
const char kCutLine[] = "(The report is too long for this window: the lines after this were left out.)\n";

// Used as an index into kMarks in add_line, so this order must match that array.
enum LineKind { kInfo, kOk, kNote, kProblem };

// The text buffer belongs to the caller of format_diagnose_report; this struct only tracks how
// full it is.
struct Report {
  char* text;
  unsigned size;
  // add_line keeps used at or below size - kReservedRoom, which leaves room for finish().
  unsigned used;      // bytes of text, without its NUL
  // Incremented before the cut check, so the summary's count includes findings whose text was
  // dropped.
  unsigned problems;  // also those whose line did not fit
  // Once set, add_line returns right away, so the report never has a gap in the middle.
  bool cut;           // a line did not fit: every later one is left out
};

// How many of the first `length` bytes of `text` make whole UTF-8
// characters, so a cut line never ends in half a letter.
unsigned whole_characters(const char* text, unsigned length) {
  // Walks back over continuation bytes (10xxxxxx) to the last lead byte, then checks whether
  // enough bytes follow it. Example: C3 A9 is one letter. For length 1, lead is 1 and C3 needs 2
  // bytes but only 1 is there, so the result is 0. For length 2, 2 - 0 >= 2, so the result is 2.
  unsigned lead = length;
  while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  // Only continuation bytes: none of them starts a character.
  if (lead == 0) return 0;
  unsigned char first = static_cast<unsigned char>(text[lead - 1]);
  // Lead byte classes: below 0x80 is 1 byte, 110xxxxx is 2, 1110xxxx is 3, and anything else is
  // taken as 4.
  unsigned needed = first < 0x80 ? 1 : (first >> 5) == 6 ? 2 : (first >> 4) == 14 ? 3 : 4;
  return length - (lead - 1) >= needed ? length : lead - 1;
}

// UTF-8 letters in the `length` bytes of `text`: its width in columns.
unsigned columns_of(const char* text, unsigned length) {
  // Counts every byte that is not a continuation byte, so each code point counts as one column.
  unsigned count = 0;
  for (unsigned i = 0; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// Appends `length` bytes of `text` to `out` (`*used` of `size` bytes taken),
// only whole; false when they do not fit with the closing NUL.
bool put(char* out, unsigned size, unsigned* used, const char* text, unsigned length) {
  // Keeps one byte for the NUL. Example: size 10, *used 6, length 3 gives 4 > 4, which is false,
  // so the text fits and the NUL can go at index 9.
  if (length + 1 > size - *used) return false;
  memcpy(out + *used, text, length);
  *used += length;
  return true;
}

// `line` wrapped at kReportColumns into `out`: breaks at blanks only, never
// inside a KEEP ... END_KEEP part (the markers are dropped), and at each
// '\n' of the line; every line after the first is indented by two blanks.
// A part longer than a line goes on where it stands. Returns the bytes
// written; cuts at a whole word when `out` is too small.
unsigned wrap(const char* line, char* out, unsigned size) {
  // A break writes a newline and two blanks, which is why column restarts at 2.
  static const char kIndent[] = "\n  ";
  unsigned used = 0;
  unsigned column = 0;
  bool line_start = true;
  const char* p = line;
  while (*p != '\0') {
    // A '\n' written into the format (as report_language does before its command) forces a break
    // with the indent.
    if (*p == '\n') {
      if (!put(out, size, &used, kIndent, 3)) break;
      column = 2;
      line_start = true;
      ++p;
      continue;
    }
    // The blanks before the next word, then the word up to a blank outside
    // a kept part.
    const char* blanks = p;
    while (*p == ' ') ++p;
    unsigned blank_count = static_cast<unsigned>(p - blanks);
    // Blanks before the end or before a '\n' are dropped; continue goes back to the loop test.
    if (*p == '\0' || *p == '\n') continue;
    // The same size as add_line's line buffer; bytes past it are dropped rather than overrunning.
    char word[2048];
    unsigned word_length = 0;
    bool kept = false;
    // The kept flag starts false for each word, and a '\n' ends the word even inside a kept part.
    for (; *p != '\0' && *p != '\n' && (kept || *p != ' '); ++p) {
      // KEEP turns kept on and END_KEEP turns it off; neither byte is copied to the output.
      if (*p == KEEP[0] || *p == END_KEEP[0]) {
        kept = *p == KEEP[0];
        continue;
      }
      if (word_length < sizeof word) word[word_length++] = *p;
    }
    unsigned width = columns_of(word, word_length);
    // A word no line could hold stays where it is: a break before it would
    // only leave a short line behind.
    bool fits_a_line = width <= kReportColumns - 2;
    // line_start stops a break before the first word of a line. Blanks at the start of a line are
    // dropped, because the indent replaces them.
    if (!line_start && fits_a_line && column + blank_count + width > kReportColumns) {
      if (!put(out, size, &used, kIndent, 3)) break;
      column = 2;
    } else if (!line_start) {
      if (!put(out, size, &used, blanks, blank_count)) break;
      column += blank_count;
    }
    // On the first piece that does not fit, the loop stops, so the output ends after the last
    // whole word that fitted.
    if (!put(out, size, &used, word, whole_characters(word, word_length))) break;
    column += width;
    line_start = false;
  }
  // put() always leaves one byte free, so this write stays inside `out` as long as size is above
  // 0.
  out[used] = '\0';
  return used;
}

// The printf format attribute lets GCC and Clang check each call's arguments against its format.
__attribute__((format(printf, 3, 4))) void add_line(Report* report, LineKind kind,
                                                    const char* format, ...) {
  if (kind == kProblem) ++report->problems;
  if (report->cut) return;
  // "" for kInfo, so information lines carry no mark.
  static const char* const kMarks[] = {"", "OK: ", "Note: ", "Problem: "};
  char line[2048];
  int lead = snprintf(line, sizeof line, "%s", kMarks[kind]);
  va_list arguments;
  va_start(arguments, format);
  // vsnprintf returns the length it would have written, so a result past the buffer means the line
  // was cut.
  int written = vsnprintf(line + lead, sizeof line - lead, format, arguments);
  va_end(arguments);
  // A cut line is shortened to whole UTF-8 characters within 2047 bytes.
  if (written > 0 && static_cast<unsigned>(lead + written) > sizeof line - 1) {
    line[whole_characters(line, sizeof line - 1)] = '\0';
  }
  // An eighth more room (2304 bytes) for the indents the breaks add; each break turns blanks into
  // three bytes.
  char wrapped[sizeof line + sizeof line / 8];
  unsigned length = wrap(line, wrapped, sizeof wrapped);
  // The size < kReservedRoom test comes first so the unsigned subtraction cannot wrap. length + 1
  // counts the '\n' added below.
  if (report->size < kReservedRoom || length + 1 > report->size - kReservedRoom - report->used) {
    report->cut = true;
    return;
  }
  memcpy(report->text + report->used, wrapped, length);
  report->used += length;
  // Each finding ends with a newline, and the text stays NUL-terminated after every line.
  report->text[report->used++] = '\n';
  report->text[report->used] = '\0';
}

// The summary before the lines, and the cut line after them.
void finish(Report* report) {
  // A zero-sized buffer gets nothing, not even a NUL.
  if (report->size == 0) return;
  char summary[160];
  if (report->problems == 0) {
    snprintf(summary, sizeof summary, "Everything the launcher checks is in order.\n\n");
  } else {
    snprintf(summary, sizeof summary,
             "%u problem%s found: each line that begins with \"Problem:\" ends in what to do.\n\n",
             report->problems, report->problems == 1 ? "" : "s");
  }
  unsigned summary_length = static_cast<unsigned>(strlen(summary));
  unsigned cut_length = report->cut ? sizeof kCutLine - 1 : 0;
  // Example: 78 bytes of summary, 78 of cut line, used at most size - 192, plus 1: 157 + size -
  // 192 < size, so it fits.
  if (summary_length + cut_length + report->used + 1 > report->size) {
    // Only a buffer smaller than the reserved room gets here: the summary
    // alone, cut to fit.
    snprintf(report->text, report->size, "%s", summary);
    return;
  }
  // memmove, because the source and destination overlap; used + 1 also moves the NUL.
  memmove(report->text + summary_length, report->text, report->used + 1);
  memcpy(report->text, summary, summary_length);
  report->used += summary_length;
  if (report->cut) {
    // Copies cut_length + 1 bytes so the cut line's NUL ends the text.
    memcpy(report->text + report->used, kCutLine, cut_length + 1);
    report->used += cut_length;
  }
}

// `text` as it may be shown: printable ASCII only, others as '?', and cut
// with "..." to fit `size`. For what came from files, the registry or a
// server.
const char* shown(const char* text, char* out, unsigned size) {
  // Copies at most size - 1 bytes. Every byte outside 0x20..0x7E becomes '?', including UTF-8
  // bytes and the KEEP markers, so data cannot open a kept part.
  unsigned length = 0;
  for (; text[length] != '\0' && length + 1 < size; ++length) {
    unsigned char c = static_cast<unsigned char>(text[length]);
    out[length] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  out[length] = '\0';
  // When text was left out, the last three bytes become "...". Example: "abcdefghij" with size 8
  // gives "abcd...". With size 4 or less, the text is cut with no dots.
  if (text[length] != '\0' && size > 4) memcpy(out + size - 4, "...", 4);
  return out;
}

// Letters and digits only: safe in a command line as it is.
bool plain_word(const char* text) {
  // Accepts 1 to 32 ASCII letters or digits. report_language puts such a value unquoted after /d
  // in the reg command.
  size_t length = strlen(text);
  if (length == 0 || length > 32) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

// Only a non-empty Wine version makes the report give Wine advice.
bool under_wine(const DiagnoseFacts& facts) { return facts.wine_version[0] != '\0'; }

// The prefix a Unix folder lies in: the part before "/drive_c/". False when
// it lies in none.
bool prefix_of(const char* unix_folder, char* prefix, unsigned size) {
  // "/drive_c" must be a whole path component. Example: "/home/u/.wine/drive_c/Games" gives
  // "/home/u/.wine", but ".../drive_cx" gives false.
  const char* drive = strstr(unix_folder, "/drive_c");
  if (!drive || (drive[8] != '/' && drive[8] != '\0')) return false;
  size_t length = drive - unix_folder;
  // A path that begins with "/drive_c" has an empty prefix, and one too long for `prefix` is
  // refused, not cut.
  if (length == 0 || length >= size) return false;
  memcpy(prefix, unix_folder, length);
  prefix[length] = '\0';
  return true;
}

// `text` (UTF-8) with every control character as '?', so nothing in it
// breaks a line or the wrapping. For paths, which may hold any letter.
const char* printable(const char* text, char* out, unsigned size) {
  // Unlike shown(), keeps bytes from 0x80 up, so non-ASCII letters in paths survive. 0x01 and 0x02
  // still become '?'.
  unsigned length = 0;
  for (; text[length] != '\0' && length + 1 < size; ++length) {
    unsigned char c = static_cast<unsigned char>(text[length]);
    out[length] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  // If the copy stopped at size - 1, it is cut back to whole characters.
  out[whole_characters(out, length)] = '\0';
  return out;
}

// "WINEPREFIX='/path' " for a shell command, or nothing when the prefix is
// unknown or cannot stand in single quotes.
const char* prefix_assignment(const char* prefix, char* out, unsigned size) {
  out[0] = '\0';
  if (prefix[0] != '\0' && !strchr(prefix, '\'')) {
    // The trailing blank separates it from the "wine" that follows in the command.
    snprintf(out, size, "WINEPREFIX='%s' ", prefix);
  }
  return out;
}

void report_folder(const DiagnoseFacts& facts, Report* report) {
  char folder[kReportPathSize];
  char prefix[kReportPathSize];
  // Computed once, because both the Wine line and the prefix mismatch finding show it.
  printable(facts.wine_prefix, prefix, sizeof prefix);
  if (facts.folder[0] != '\0') {
    add_line(report, kInfo, "Game folder: " KEEP "%s" END_KEEP,
             printable(facts.folder, folder, sizeof folder));
  }
  if (under_wine(facts)) {
    char version[32];
    add_line(report, kInfo, "Running under Wine %s, prefix " KEEP "%s" END_KEEP ".",
             shown(facts.wine_version, version, sizeof version),
             prefix[0] != '\0' ? prefix : "unknown");
  }
  if (!facts.folder_entered) {
    add_line(report, kProblem,
             "The launcher could not make its own folder the working folder, so it looks for "
             "the game's files in the folder above. Fix: start it in the game's folder (a "
             "shortcut's \"Start in\").");
  }
  char folder_prefix[kReportPathSize];
  // The game folder's prefix, taken from its Unix path, is compared with the raw wine_prefix the
  // launcher runs in; if they differ, the launcher reads the wrong registry.
  if (under_wine(facts) && facts.wine_prefix[0] != '\0' &&
      prefix_of(facts.unix_folder, folder_prefix, sizeof folder_prefix) &&
      strcmp(folder_prefix, facts.wine_prefix) != 0) {
    char assignment[kReportPathSize + 16];
    // Reuses `folder`, which the game folder line no longer needs, for the folder's prefix.
    printable(folder_prefix, folder, sizeof folder);
    // Example command: "WINEPREFIX='/home/u/.wine2' wine", or only "wine" when the prefix holds a
    // quote.
    add_line(report, kProblem,
             "The game folder lies in the Wine prefix " KEEP "%s" END_KEEP ", but the launcher "
             "runs in " KEEP "%s" END_KEEP " and reads that one's registry. Fix: start it with "
             KEEP "%swine" END_KEEP ", in a terminal or in the shortcut, and check again.",
             folder, prefix, prefix_assignment(folder, assignment, sizeof assignment));
  }
  if (facts.target_present) {
    add_line(report, kOk, "%s is in the game folder.", facts.target_program);
  } else {
    add_line(report, kProblem,
             "%s is not in this folder. Fix: put the launcher into the game's installation "
             "folder, the one that holds %s.",
             facts.target_program, facts.target_program);
  }
}

// The keys buffer holds kMaxUnknownKeys shown names (each under kShownKeySize), their ", "
// separators, and the " and N more" tail.
void report_unknown_keys(const DiagnoseFacts& facts, Report* report) {
  char keys[kMaxUnknownKeys * (kShownKeySize + 2) + 32] = "";
  // check_settings counts every unknown key but stores at most kMaxUnknownKeys of them.
  unsigned kept = facts.unknown_key_count < kMaxUnknownKeys ? facts.unknown_key_count
                                                             : kMaxUnknownKeys;
  for (unsigned i = 0; i < kept; ++i) {
    char key[kShownKeySize];
    if (i > 0) strcat(keys, ", ");
    strcat(keys, shown(facts.unknown_keys[i], key, sizeof key));
  }
  if (facts.unknown_key_count > kept) {
    char more[32];
    snprintf(more, sizeof more, " and %u more", facts.unknown_key_count - kept);
    strcat(keys, more);
  }
  char known[128] = "";
  // Lists the known settings, joined with commas, until known_setting returns null.
  for (unsigned i = 0; known_setting(i); ++i) {
    if (i > 0) strcat(known, ", ");
    strcat(known, known_setting(i));
  }
  add_line(report, kProblem,
           "launcher.ini has keys the launcher does not know, so they do nothing: %s. Fix: "
           "correct their spelling; the keys are %s.",
           keys, known);
}

void report_settings(const DiagnoseFacts& facts, Report* report) {
  // Both early returns give a single problem, because without the file or its section the Version
  // and key checks say nothing more.
  if (!facts.ini_present) {
    add_line(report, kProblem,
             "launcher.ini is missing, so the launcher knows no installed version: when the "
             "update server answers, the start says \"%s\" (%s). Fix: reinstall Karvend 2, or "
             "copy launcher.ini.sample to launcher.ini and set its Version.",
             kReinstallText, kExpackCaption);
    return;
  }
  if (!facts.settings_section) {
    add_line(report, kProblem,
             "launcher.ini has no [settings] section, so the launcher reads none of its lines. "
             "Fix: add the line [settings] above them.");
    return;
  }
  // read_setting gets "" as its default, so an empty version means the line is missing.
  if (facts.version[0] == '\0') {
    add_line(report, kProblem,
             "launcher.ini has no Version line: when the update server answers, the start says "
             "\"%s\" (%s). Fix: add Version= and the installed version of Karvend 2 under "
             "[settings], or reinstall Karvend 2.",
             kReinstallText, kExpackCaption);
  } else {
    char version[kVersionTextSize];
    add_line(report, kOk, "launcher.ini: Karvend 2 version %s.",
             shown(facts.version, version, sizeof version));
  }
  if (facts.unknown_key_count > 0) report_unknown_keys(facts, report);
}

void report_writing(const DiagnoseFacts& facts, Report* report) {
  // Shifting by 20 divides by 1048576: 5368709120 free bytes show as 5120 MB. Larger values are
  // capped at the unsigned maximum.
  uint64_t megabytes = facts.free_bytes >> 20;
  unsigned shown_megabytes = megabytes > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                                     : static_cast<unsigned>(megabytes);
  // Only a known free space can count as low.
  bool space_low = facts.free_space_known && facts.free_bytes < kLowDiskSpaceBytes;
  // Exactly one writing line: failing to create a file comes before the removal test, and the
  // removal test comes before the free space line.
  if (!facts.can_write) {
    add_line(report, kProblem,
             "The launcher cannot create files in the game folder, so it can neither rename "
             "the modification's files nor save an update. Fix: %s",
             under_wine(facts)
                 ? "make the folder and its files yours and writable (chown -R and chmod -R u+w "
                   "on its Unix path), or move the game into a folder of yours."
                 : "give your account full control of the folder (Properties, Security), or "
                   "install the game outside Program Files.");
  } else if (!facts.test_file_removed) {
    add_line(report, kProblem,
             "The launcher created launcher.diagnose.tmp in the game folder but could not "
             "remove it. Fix: delete it; if that fails, end the program that holds it open.");
  } else if (facts.free_space_known && !space_low) {
    add_line(report, kOk, "Writing in the game folder works; %u MB free on its disk.",
             shown_megabytes);
  } else {
    add_line(report, kOk, "Writing in the game folder works.");
  }
  if (space_low) {
    add_line(report, kProblem,
             "Only %u MB are free on the game's disk, and an update saves its patch there. Fix: "
             "free some disk space.",
             shown_megabytes);
  }
}

void report_language(const DiagnoseFacts& facts, Report* report) {
  char language[48];
  // The launcher reads only the 32-bit view, so a value found there needs nothing more.
  if (facts.language_found) {
    add_line(report, kOk, "The game's language is %s (registry, 32-bit view).",
             shown(facts.language, language, sizeof language));
    return;
  }
  // A 64-bit value goes into the command only if plain_word accepts it; otherwise English is used,
  // with a hint to change it.
  bool from_64 = facts.language_64_found && plain_word(facts.language_64);
  const char* value = from_64 ? facts.language_64 : "English";
  char found[256];
  if (facts.language_64_found) {
    snprintf(found, sizeof found,
             "The game's language is not in the registry's 32-bit view, where the launcher "
             "reads it; the 64-bit view has %s.",
             shown(facts.language_64, language, sizeof language));
  } else {
    snprintf(found, sizeof found,
             "The game's language is not in the registry (" KEEP "HKEY_LOCAL_MACHINE\\%s" END_KEEP
             ", value Language, 32-bit view).",
             kLanguageKey);
  }
  // The prefix the game folder lies in is the one to set it in, where the
  // launcher runs in another.
  char prefix[kReportPathSize];
  // The game folder's own prefix is preferred. Outside Wine, the prefix is not used, because
  // prefix_assignment is called only under Wine.
  if (!prefix_of(facts.unix_folder, prefix, sizeof prefix)) {
    snprintf(prefix, sizeof prefix, "%s", facts.wine_prefix);
  }
  char safe_prefix[kReportPathSize];
  printable(prefix, safe_prefix, sizeof safe_prefix);
  char assignment[kReportPathSize + 16];
  // The command stands on a line of its own, whole, so it can be copied.
  add_line(report, kProblem,
           "%s The start says \"%s\", or with any option \"%s\". Fix, %s%s:\n" KEEP
           "%s%sreg add \"HKLM\\%s\" /v Language /t REG_SZ /d %s /reg:32 /f" END_KEEP,
           found, kReinstallText, kNoPackText,
           under_wine(facts) ? "in a terminal" : "in a command prompt run as administrator",
           from_64 ? "" : " (with your game's language if it is not English)",
           under_wine(facts) ? prefix_assignment(safe_prefix, assignment, sizeof assignment) : "",
           under_wine(facts) ? "wine " : "", kLanguageKey, value);
}

// Names of up to kMaxArchiveFacts archives as one text: "A", "A and B",
// "A, B and C". Cut at a whole name with ", ..." when it does not fit.
struct NameList {
  // list_names stops adding names before this buffer would overflow.
  char text[1024];
  unsigned count;
};

// Example with three names: "A", then ", B", then " and C". The + 8 keeps room for ", ..." and the
// NUL, so the cut always falls after a whole name.
void list_names(NameList* list, const char* const* names, unsigned count) {
  list->text[0] = '\0';
  list->count = count;
  size_t room = sizeof list->text;
  for (unsigned i = 0; i < count; ++i) {
    const char* joint = i == 0 ? "" : i + 1 == count ? " and " : ", ";
    size_t used = strlen(list->text);
    if (used + strlen(joint) + strlen(names[i]) + 8 > room) {
      strcat(list->text, ", ...");
      return;
    }
    strcat(list->text, joint);
    strcat(list->text, names[i]);
  }
}

// What the next start does with archives left active, for one or more.
const char* repair_of(const ArchiveFacts& archive, bool several, char* out, unsigned size) {
  // The journal is checked first, because any start replays the journal; a pack archive not in the
  // journal is put back only by a start with its option.
  const char* them = several ? "them" : "it";
  if (archive.in_journal) {
    snprintf(out, size, "start the launcher once: launcher.journal lists %s, and the start "
                        "puts %s back", them, them);
  } else if (archive.owner == kOwnedByPack) {
    snprintf(out, size, "start the launcher once with %s: that start puts %s back",
             archive.pack_option, them);
  } else {
    snprintf(out, size, "start the launcher once: every start first puts %s back", them);
  }
  return out;
}

// Which archives share one fix: those left active by how the next start
// puts them back, those missing by whose they are.
enum ArchiveState { kInPlace, kBothNames, kLeftActive, kMissing };

// Maps the two names' presence to a state: only inactive is kInPlace, both is kBothNames, only
// active is kLeftActive, neither is kMissing.
ArchiveState state_of(const ArchiveFacts& archive) {
  if (archive.inactive_present) return archive.active_present ? kBothNames : kInPlace;
  return archive.active_present ? kLeftActive : kMissing;
}

// Left-active archives share a fix if they are both in the journal, or have the same pack option
// (compared as pointers), or are both in neither. Missing archives share a fix only if they have
// the same owner.
bool same_fix(const ArchiveFacts& a, const ArchiveFacts& b) {
  if (state_of(a) != state_of(b)) return false;
  switch (state_of(a)) {
    case kLeftActive:
      if (a.in_journal || b.in_journal) return a.in_journal == b.in_journal;
      if (a.owner == kOwnedByPack || b.owner == kOwnedByPack) {
        return a.owner == b.owner && a.pack_option == b.pack_option;
      }
      return true;
    case kMissing:
      return a.owner == b.owner;
    default:
      return true;
  }
}

// One finding for `count` archives (`first` among them) that share a fix.
void report_group(const DiagnoseFacts& facts, const ArchiveFacts& first, const NameList& names,
                  Report* report) {
  // Every member shares `first`'s fix through same_fix, so `first` stands for all of them.
  bool several = names.count > 1;
  switch (state_of(first)) {
    case kBothNames:
      add_line(report, kProblem,
               several ? "These archives are in the game folder under both their names: %s; the "
                         "launcher never renames onto an existing file, so the start fails. Fix: "
                         "move one name of each out of the folder (keep the newer one)."
                       : "Both %s are in the game folder; the launcher never renames onto an "
                         "existing file, so the start fails. Fix: move one of them out of the "
                         "folder (keep the newer one).",
               names.text);
      break;
    case kLeftActive: {
      char repair[160];
      // 160 bytes holds the longest of repair_of's three texts together with a pack option.
      repair_of(first, several, repair, sizeof repair);
      if (several) {
        add_line(report, kProblem,
                 "%s are still active, as a run that was cut off leaves them. Fix: %s.",
                 names.text, repair);
      } else {
        // A single archive names both of its names itself; names.text is not used here.
        char inactive[64];
        char active[64];
        add_line(report, kProblem,
                 "%s is still active (named %s), as a run that was cut off leaves it. Fix: %s.",
                 shown(first.inactive, inactive, sizeof inactive),
                 shown(first.active, active, sizeof active), repair);
      }
      break;
    }
    // Missing pack archives never reach this switch, because report_archives leaves them to
    // report_missing_packs.
    case kMissing:
      if (first.owner == kOwnedByGame) {
        add_line(report, kProblem,
                 several ? "%s, archives of the game, are missing, so every start fails. Fix: "
                           "reinstall or repair the game."
                         : "%s, an archive of the game, is missing, so every start fails. Fix: "
                           "reinstall or repair the game.",
                 names.text);
      } else if (first.owner == kOwnedByMod) {
        add_line(report, kProblem,
                 several ? "%s, archives of Karvend 2, are missing, so every start fails. Fix: "
                           "reinstall Karvend 2."
                         : "%s, an archive of Karvend 2, is missing, so every start fails. Fix: "
                           "reinstall Karvend 2.",
                 names.text);
      } else if (first.owner == kLanguageOfMod) {
        char language[48];
        add_line(report, kProblem,
                 "%s, Karvend 2's archive for the language %s, is missing: the start says "
                 "\"%s\". Fix: install Karvend 2's files for that language, or reinstall "
                 "Karvend 2.",
                 names.text, shown(facts.language, language, sizeof language), kNoLanguageText);
      }
      break;
    case kInPlace:
      break;
  }
}

// One note for each pack whose archives are all missing; a pack only partly
// there is a problem of its own.
void report_missing_packs(const DiagnoseFacts& facts, Report* report) {
  // Each run of consecutive pack archives with the same option pointer is taken as one pack, and
  // only the first of each run starts it.
  for (unsigned i = 0; i < facts.archive_count; ++i) {
    const ArchiveFacts& first = facts.archives[i];
    if (first.owner != kOwnedByPack || (i > 0 && facts.archives[i - 1].owner == kOwnedByPack &&
                                         facts.archives[i - 1].pack_option == first.pack_option)) {
      continue;
    }
    char names[256] = "";
    unsigned total = 0;
    unsigned in_place = 0;
    unsigned missing = 0;
    for (unsigned j = i; j < facts.archive_count && facts.archives[j].owner == kOwnedByPack &&
                         facts.archives[j].pack_option == first.pack_option;
         ++j) {
      const ArchiveFacts& archive = facts.archives[j];
      ++total;
      // In place means only the inactive name is present.
      if (archive.inactive_present && !archive.active_present) ++in_place;
      if (archive.inactive_present || archive.active_present) continue;
      ++missing;
      // strncat is bounded by the room left in names, so a long list is cut rather than
      // overflowing.
      if (names[0] != '\0') strncat(names, " and ", sizeof names - strlen(names) - 1);
      strncat(names, archive.inactive, sizeof names - strlen(names) - 1);
    }
    if (in_place == total) {
      add_line(report, kOk, "The expansion pack of %s is installed.", first.pack_option);
    } else if (missing == 0) {
      continue;  // its archives' own findings say what is wrong
    } else if (missing == total) {
      add_line(report, kNote,
               "The expansion pack of %s is not installed (%s); only %s needs it.",
               first.pack_option, names, first.pack_option);
    } else {
      add_line(report, kProblem,
               "The expansion pack of %s lacks %s, so %s fails. Fix: reinstall the expansion "
               "pack, or start without %s.",
               first.pack_option, names, first.pack_option, first.pack_option);
    }
  }
}

// The archives out of place, one finding for all those that share a fix, in
// the order of the first of each.
void report_archives(const DiagnoseFacts& facts, Report* report) {
  // Stays true unless an archive of the game, of the modification or of the language is out of
  // place, or a pack archive has its active name present.
  bool all_in_place = true;  // the game's, Karvend 2's and the language's
  bool told[kMaxArchiveFacts] = {};
  for (unsigned i = 0; i < facts.archive_count; ++i) {
    const ArchiveFacts& first = facts.archives[i];
    ArchiveState state = state_of(first);
    // told marks archives already reported as part of an earlier group.
    if (state == kInPlace || told[i]) continue;
    if (first.owner != kOwnedByPack || first.active_present) all_in_place = false;
    // A pack's missing archives are told per pack.
    if (state == kMissing && first.owner == kOwnedByPack) continue;
    unsigned members[kMaxArchiveFacts];
    unsigned count = 0;
    // Starts at i, so `first` is its own first member.
    for (unsigned j = i; j < facts.archive_count; ++j) {
      if (told[j] || !same_fix(first, facts.archives[j])) continue;
      told[j] = true;
      members[count++] = j;
    }
    // 144 bytes holds "%s (named %s)" with both names at their 63-byte maximum from shown(): 63 +
    // 63 + 9 = 135.
    char shown_names[kMaxArchiveFacts][144];
    const char* names[kMaxArchiveFacts];
    for (unsigned k = 0; k < count; ++k) {
      const ArchiveFacts& archive = facts.archives[members[k]];
      if (archive.owner != kOwnedByPack || archive.active_present) all_in_place = false;
      char inactive[64];
      char active[64];
      shown(archive.inactive, inactive, sizeof inactive);
      shown(archive.active, active, sizeof active);
      if (state == kBothNames) {
        // A single pair reads "Both a and b are ..."; several pairs read as "a / b" items.
        snprintf(shown_names[k], sizeof shown_names[k], count == 1 ? "%s and %s" : "%s / %s",
                 inactive, active);
      } else if (state == kLeftActive) {
        snprintf(shown_names[k], sizeof shown_names[k], "%s (named %s)", inactive, active);
      } else {
        snprintf(shown_names[k], sizeof shown_names[k], "%s", inactive);
      }
      names[k] = shown_names[k];
    }
    NameList list;
    list_names(&list, names, count);
    report_group(facts, first, list, report);
  }
  // This OK line is shown even when a pack is missing, because a pack is optional.
  if (all_in_place) {
    char language[64] = "";
    if (facts.language_found) {
      char name[48];
      snprintf(language, sizeof language, " (%s among them)",
               shown(facts.language_inactive, name, sizeof name));
    }
    add_line(report, kOk, "The archives of the game and of Karvend 2%s are in place and inactive.",
             language);
  }
  report_missing_packs(facts, report);
  if (facts.journal_present) {
    add_line(report, kNote,
             "launcher.journal is in the game folder: a run was cut off, and the next start "
             "puts back what it lists.");
  }
}

// What the start does with the server's answer: the run's own decision, its
// question quoted from the run's own text.
void report_updates(const DiagnoseFacts& facts, Report* report) {
  // Without an address, check_updates asked nothing, so nothing else applies.
  if (!facts.update_address || facts.update_address[0] == '\0') {
    add_line(report, kOk, "This release has no update address: it never looks for updates.");
    return;
  }
  add_line(report, kInfo, "Updates: " KEEP "%s" END_KEEP ", %s.", facts.update_address,
           facts.update_key ? "signed (an update key is built in)"
                            : "not signed (no update key is built in)");
  if (facts.updates_disabled) {
    add_line(report, kOk,
             "Updates are turned off in launcher.ini (DisableInetUpdate=Yes): the server was "
             "not asked.");
    return;
  }
  // The server part appears only when check_updates actually asked the server.
  if (!facts.update_checked) return;
  char version[kVersionTextSize];
  // "(none)" stands in the text when no version file was fetched.
  shown(facts.offered_version[0] != '\0' ? facts.offered_version : "(none)", version,
        sizeof version);
  char answered[96];
  // The signature is called good only when a key is built in; without a key nothing was verified.
  snprintf(answered, sizeof answered, "The update server answered (HTTP %u)%s", facts.http_status,
           facts.update_key ? ", the signature is good," : "");
  char question[512];
  switch (facts.decision) {
    case kDecideDownload:
    case kDecidePage:
      // The run's own question text is formatted with the offered version and quoted, so the
      // report shows what the start will ask.
      snprintf(question, sizeof question,
               facts.decision == kDecideDownload ? kOfferDownloadText : kOfferPageText, version);
      add_line(report, kOk, "%s and offers version %s: the start asks \"%s\"", answered, version,
               question);
      break;
    case kDecideSameVersion:
      add_line(report, kOk, "%s and offers version %s, the one installed: %s.", answered,
               version, kNoOffer);
      break;
    case kDecideNoInstalledVersion:
      add_line(report, kNote,
               "%s, but launcher.ini names no installed version: the start says \"%s\" (%s) "
               "and ends.",
               answered, kReinstallText, kExpackCaption);
      break;
    case kDecideUnsafeVersion:
      add_line(report, kProblem,
               "%s and offers version %s, but a version that names the patch file may hold only "
               "letters, digits, '.', '-' and '_', so %s. %s",
               answered, version, kNoOffer, kTellTheTeam);
      break;
    case kDecideBrokenChecksum:
      add_line(report, kProblem,
               "%s and offers version %s, but its checksum word (sha256=) is not 64 hex digits, "
               "so %s. %s",
               answered, version, kNoOffer, kTellTheTeam);
      break;
    case kDecideNoChecksum:
      add_line(report, kProblem,
               "%s and offers version %s, but the signed version file has no checksum of the "
               "patch (sha256=), so %s. %s",
               answered, version, kNoOffer, kTellTheTeam);
      break;
    case kDecidePageNotWeb:
      add_line(report, kProblem,
               "%s and offers version %s on a page whose address is not http:// or https://, so "
               "%s. %s",
               answered, version, kNoOffer, kTellTheTeam);
      break;
    case kDecideUnknownMode:
      add_line(report, kProblem,
               "%s and names version %s, but its second word is neither YES nor NO, so %s. %s",
               answered, version, kNoOffer, kTellTheTeam);
      break;
    // kCheckTimeoutMs is in milliseconds, so it is divided by 1000 to give seconds.
    case kDecideNoAnswer:
      add_line(report, kProblem,
               "The update server did not answer within %u seconds (no connection, or the "
               "server is down), so %s; the game still starts. Fix: check the Internet "
               "connection; if it works, try again later.",
               kCheckTimeoutMs / 1000, kNoOffer);
      break;
    case kDecideErrorStatus:
      add_line(report, kProblem,
               "The update server answered HTTP %u instead of the version file (a wrong "
               "address, or the file is not on the server), so %s; the game still starts. %s",
               facts.http_status, kNoOffer, kTellTheTeam);
      break;
    case kDecideNoSignature: {
      char signature[48];
      // A signature_status of 0 means the .sig request got no HTTP answer.
      if (facts.signature_status != 0) {
        snprintf(signature, sizeof signature, "HTTP %u", facts.signature_status);
      } else {
        snprintf(signature, sizeof signature, "no answer");
      }
      add_line(report, kProblem,
               "The update server answered (HTTP %u), but its version file has no signature "
               "(" KEEP "%s.sig" END_KEEP ": %s), so this release ignores it and %s. %s",
               facts.http_status, facts.update_address, signature, kNoOffer, kTellTheTeam);
      break;
    }
    case kDecideWrongSignature:
      add_line(report, kProblem,
               "The update server answered (HTTP %u), but the signature of its version file does "
               "not match the key built into this release, so it is ignored and %s. %s",
               facts.http_status, kNoOffer, kTellTheTeam);
      break;
  }
}

// The list of the modification's files: which are missing or damaged, and
// what a repair downloads; nothing is downloaded here.
void report_files_list(const DiagnoseFacts& facts, Report* report) {
  if (facts.verify_disabled) {
    add_line(report, kOk,
             "The check of Karvend 2's files is turned off in launcher.ini (VerifyFiles=No): "
             "the start neither checks nor repairs them.");
    return;
  }
  // check_files ran only when the version file named a list; otherwise there is nothing to report.
  if (!facts.list_named) return;
  char version[kVersionTextSize];
  switch (facts.list_fetched) {
    case kListFetched:
      break;
    case kListNoAnswer:
      add_line(report, kNote,
               "The list of Karvend 2's files the version file names did not come within %u "
               "seconds, so the start checks no files this time.",
               kCheckTimeoutMs / 1000);
      return;
    // Every other fetch outcome is a server-side fault the player cannot fix.
    default:
      add_line(report, kProblem,
               "The list of Karvend 2's files the version file names is not on the server, is "
               "not signed with this release's key, or breaks its rules, so the start checks "
               "and repairs no files. %s",
               kTellTheTeam);
      return;
  }
  shown(facts.list_version, version, sizeof version);
  // A list for a different version is not checked against the folder, so the report gives only a
  // note.
  if (!facts.list_checked) {
    add_line(report, kNote,
             "The list of Karvend 2's files is for version %s, not the installed one: the start "
             "checks the files once that version is installed.",
             version);
    return;
  }
  if (facts.damaged_count == 0) {
    add_line(report, kOk, "The %u files of Karvend 2 the update server lists are whole.",
             facts.listed_counted);
    return;
  }
  // Each name from shown() is at most 63 bytes, plus ", ", which is within 72 per name; the 32
  // extra bytes hold " and N more".
  char names[kMaxShownDamaged * 72 + 32] = "";
  unsigned named = facts.damaged_count < kMaxShownDamaged ? facts.damaged_count : kMaxShownDamaged;
  for (unsigned i = 0; i < named; ++i) {
    char name[64];
    if (i > 0) strcat(names, ", ");
    strcat(names, shown(facts.damaged[i], name, sizeof name));
  }
  if (facts.damaged_count > named) {
    char more[32];
    snprintf(more, sizeof more, " and %u more", facts.damaged_count - named);
    strcat(names, more);
  }
  char megabytes[32];
  // format_megabytes turns repair_bytes into the number in the repair text.
  format_megabytes(facts.repair_bytes, megabytes, sizeof megabytes);
  add_line(report, kProblem,
           "%u files of Karvend 2 are missing or damaged: %s. Fix: start the launcher and "
           "answer OK to its question; the repair downloads %s MB and keeps each replaced file "
           "as <name>.damaged.",
           facts.damaged_count, names, megabytes);
}

}  // namespace

bool format_diagnose_report(const DiagnoseFacts& facts, char* text, unsigned size) {
  // Starts with an empty report: nothing used, no problems and no cut.
  Report report = {text, size, 0, 0, false};
  // The text is a valid empty string even before any line is added.
  if (size > 0) text[0] = '\0';
  report_folder(facts, &report);
  report_settings(facts, &report);
  report_writing(facts, &report);
  report_language(facts, &report);
  report_archives(facts, &report);
  report_updates(facts, &report);
  report_files_list(facts, &report);
  // Must run last: it moves the lines to put the summary in front of them.
  finish(&report);
  // Returns true only when no problem was counted, including problems whose lines were dropped.
  return report.problems == 0;
}
