#include "launch/diagnose_report.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "launch/run_plan.h"
#include "request/settings.h"

namespace {

// The launcher's own messages, as the player sees them.
const char kReinstall[] = "\"Please reinstall, there are some Corrupt/Missing files\"";
const char kNoPack[] = "\"You dont have Expack0X installed\"";
const char kNoLanguage[] = "\"You dont have this language installed\"";
const char kTellTheTeam[] = "Fix: nothing to do on this computer; tell Karvend 2's team.";

// Kept free at the end of the text until the last line: the summary goes
// before the lines, and a line that says the rest was cut goes after them.
const unsigned kReservedRoom = 192;
const char kCutLine[] = "(The report is too long for this box: the lines after this were left out.)\n";

enum LineKind { kInfo, kOk, kNote, kProblem };

struct Report {
  char* text;
  unsigned size;
  unsigned used;      // bytes of text, without its NUL
  unsigned problems;  // also those whose line did not fit
  bool cut;           // a line did not fit: every later one is left out
};

// How many of the first `length` bytes of `text` make whole UTF-8
// characters, so a cut line never ends in half a letter.
unsigned whole_characters(const char* text, unsigned length) {
  unsigned lead = length;
  while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return 0;
  unsigned char first = static_cast<unsigned char>(text[lead - 1]);
  unsigned needed = first < 0x80 ? 1 : (first >> 5) == 6 ? 2 : (first >> 4) == 14 ? 3 : 4;
  return length - (lead - 1) >= needed ? length : lead - 1;
}

__attribute__((format(printf, 3, 4))) void add_line(Report* report, LineKind kind,
                                                    const char* format, ...) {
  if (kind == kProblem) ++report->problems;
  if (report->cut) return;
  static const char* const kMarks[] = {"", "OK: ", "Note: ", "Problem: "};
  char line[2048];
  int lead = snprintf(line, sizeof line, "%s", kMarks[kind]);
  va_list arguments;
  va_start(arguments, format);
  int written = vsnprintf(line + lead, sizeof line - lead, format, arguments);
  va_end(arguments);
  unsigned length = static_cast<unsigned>(lead);
  if (written > 0) {
    length += static_cast<unsigned>(written);
    if (length > sizeof line - 1) length = whole_characters(line, sizeof line - 1);
  }
  if (report->size < kReservedRoom || length + 1 > report->size - kReservedRoom - report->used) {
    report->cut = true;
    return;
  }
  memcpy(report->text + report->used, line, length);
  report->used += length;
  report->text[report->used++] = '\n';
  report->text[report->used] = '\0';
}

// The summary before the lines, and the cut line after them.
void finish(Report* report) {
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
  if (summary_length + cut_length + report->used + 1 > report->size) {
    // Only a buffer smaller than the reserved room gets here: the summary
    // alone, cut to fit.
    snprintf(report->text, report->size, "%s", summary);
    return;
  }
  memmove(report->text + summary_length, report->text, report->used + 1);
  memcpy(report->text, summary, summary_length);
  report->used += summary_length;
  if (report->cut) {
    memcpy(report->text + report->used, kCutLine, cut_length + 1);
    report->used += cut_length;
  }
}

// `text` as it may be shown: printable ASCII only, others as '?', and cut
// with "..." to fit `size`. For what came from files, the registry or a
// server.
const char* shown(const char* text, char* out, unsigned size) {
  unsigned length = 0;
  for (; text[length] != '\0' && length + 1 < size; ++length) {
    unsigned char c = static_cast<unsigned char>(text[length]);
    out[length] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  }
  out[length] = '\0';
  if (text[length] != '\0' && size > 4) memcpy(out + size - 4, "...", 4);
  return out;
}

// Letters and digits only: safe in a command line as it is.
bool plain_word(const char* text) {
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

bool under_wine(const DiagnoseFacts& facts) { return facts.wine_version[0] != '\0'; }

// The prefix a Unix folder lies in: the part before "/drive_c/". False when
// it lies in none.
bool prefix_of(const char* unix_folder, char* prefix, unsigned size) {
  const char* drive = strstr(unix_folder, "/drive_c");
  if (!drive || (drive[8] != '/' && drive[8] != '\0')) return false;
  size_t length = drive - unix_folder;
  if (length == 0 || length >= size) return false;
  memcpy(prefix, unix_folder, length);
  prefix[length] = '\0';
  return true;
}

// "WINEPREFIX='/path' " for a shell command, or nothing when the prefix is
// unknown or cannot stand in single quotes.
const char* prefix_assignment(const char* prefix, char* out, unsigned size) {
  out[0] = '\0';
  if (prefix[0] != '\0' && !strchr(prefix, '\'')) {
    snprintf(out, size, "WINEPREFIX='%s' ", prefix);
  }
  return out;
}

void report_folder(const DiagnoseFacts& facts, Report* report) {
  if (facts.folder[0] != '\0') add_line(report, kInfo, "Game folder: %s", facts.folder);
  if (under_wine(facts)) {
    char version[32];
    add_line(report, kInfo, "Running under Wine %s, prefix %s.",
             shown(facts.wine_version, version, sizeof version),
             facts.wine_prefix[0] != '\0' ? facts.wine_prefix : "unknown");
  }
  if (!facts.folder_entered) {
    add_line(report, kProblem,
             "The launcher could not make its own folder the working folder, so it looks for "
             "the game's files in the folder above. Fix: start it in the game's folder (a "
             "shortcut's \"Start in\").");
  }
  char folder_prefix[kReportPathSize];
  if (under_wine(facts) && facts.wine_prefix[0] != '\0' &&
      prefix_of(facts.unix_folder, folder_prefix, sizeof folder_prefix) &&
      strcmp(folder_prefix, facts.wine_prefix) != 0) {
    char assignment[kReportPathSize + 16];
    add_line(report, kProblem,
             "The game folder lies in the Wine prefix %s, but the launcher runs in %s and reads "
             "that one's registry. Fix: start it with %swine, in a terminal or in the shortcut, "
             "and check again.",
             folder_prefix, facts.wine_prefix,
             prefix_assignment(folder_prefix, assignment, sizeof assignment));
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

void report_unknown_keys(const DiagnoseFacts& facts, Report* report) {
  char keys[kMaxUnknownKeys * (kShownKeySize + 2) + 32] = "";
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
  if (!facts.ini_present) {
    add_line(report, kProblem,
             "launcher.ini is missing, so the launcher knows no installed version: when the "
             "update server answers, the start says %s (Expack0X). Fix: reinstall Karvend 2, or "
             "copy launcher.ini.sample to launcher.ini and set its Version.",
             kReinstall);
    return;
  }
  if (!facts.settings_section) {
    add_line(report, kProblem,
             "launcher.ini has no [settings] section, so the launcher reads none of its lines. "
             "Fix: add the line [settings] above them.");
    return;
  }
  if (facts.version[0] == '\0') {
    add_line(report, kProblem,
             "launcher.ini has no Version line: when the update server answers, the start says "
             "%s (Expack0X). Fix: add Version= and the installed version of Karvend 2 under "
             "[settings], or reinstall Karvend 2.",
             kReinstall);
  } else {
    char version[kVersionTextSize];
    add_line(report, kOk, "launcher.ini: Karvend 2 version %s.",
             shown(facts.version, version, sizeof version));
  }
  if (facts.unknown_key_count > 0) report_unknown_keys(facts, report);
}

void report_writing(const DiagnoseFacts& facts, Report* report) {
  uint64_t megabytes = facts.free_bytes >> 20;
  unsigned shown_megabytes = megabytes > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                                     : static_cast<unsigned>(megabytes);
  bool space_low = facts.free_space_known && facts.free_bytes < kLowDiskSpaceBytes;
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
  if (facts.language_found) {
    add_line(report, kOk, "The game's language is %s (registry, 32-bit view).",
             shown(facts.language, language, sizeof language));
    return;
  }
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
             "The game's language is not in the registry (HKEY_LOCAL_MACHINE\\%s, value "
             "Language, 32-bit view).",
             kLanguageKey);
  }
  // The prefix the game folder lies in is the one to set it in, where the
  // launcher runs in another.
  char prefix[kReportPathSize];
  if (!prefix_of(facts.unix_folder, prefix, sizeof prefix)) {
    snprintf(prefix, sizeof prefix, "%s", facts.wine_prefix);
  }
  char assignment[kReportPathSize + 16];
  add_line(report, kProblem,
           "%s The start says %s, or with any option %s. Fix, %s: %s%sreg add \"HKLM\\%s\" /v "
           "Language /t REG_SZ /d %s /reg:32 /f%s",
           found, kReinstall, kNoPack,
           under_wine(facts) ? "in a terminal" : "in a command prompt run as administrator",
           under_wine(facts) ? prefix_assignment(prefix, assignment, sizeof assignment) : "",
           under_wine(facts) ? "wine " : "", kLanguageKey, value,
           from_64 ? "" : " (with your game's language if it is not English)");
}

// What the next start does with an archive left active.
const char* repair_of(const ArchiveFacts& archive, char* out, unsigned size) {
  if (archive.in_journal) {
    snprintf(out, size, "start the launcher once: launcher.journal lists it, and the start "
                        "puts it back");
  } else if (archive.owner == kOwnedByPack) {
    snprintf(out, size, "start the launcher once with %s: that start puts it back",
             archive.pack_option);
  } else {
    snprintf(out, size, "start the launcher once: every start first puts it back");
  }
  return out;
}

void report_missing(const DiagnoseFacts& facts, const ArchiveFacts& archive, Report* report) {
  char name[64];
  char language[48];
  switch (archive.owner) {
    case kOwnedByGame:
      add_line(report, kProblem,
               "%s, an archive of the game, is missing, so every start fails. Fix: reinstall or "
               "repair the game.",
               archive.inactive);
      break;
    case kOwnedByMod:
      add_line(report, kProblem,
               "%s, an archive of Karvend 2, is missing, so every start fails. Fix: reinstall "
               "Karvend 2.",
               archive.inactive);
      break;
    case kLanguageOfMod:
      add_line(report, kProblem,
               "%s, Karvend 2's archive for the language %s, is missing: the start says %s. Fix: "
               "install Karvend 2's files for that language, or reinstall Karvend 2.",
               shown(archive.inactive, name, sizeof name),
               shown(facts.language, language, sizeof language), kNoLanguage);
      break;
    case kOwnedByPack:
      break;  // told per pack
  }
}

// One note for each pack whose archives are all missing; a pack only partly
// there is a problem of its own.
void report_missing_packs(const DiagnoseFacts& facts, Report* report) {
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
      if (archive.inactive_present && !archive.active_present) ++in_place;
      if (archive.inactive_present || archive.active_present) continue;
      ++missing;
      if (names[0] != '\0') strncat(names, " and ", sizeof names - strlen(names) - 1);
      strncat(names, archive.inactive, sizeof names - strlen(names) - 1);
    }
    if (in_place == total) {
      add_line(report, kOk, "The expansion pack of %s is installed.", first.pack_option);
    } else if (missing == 0) {
      continue;  // its archives' own lines say what is wrong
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

void report_archives(const DiagnoseFacts& facts, Report* report) {
  bool all_in_place = true;  // the game's, Karvend 2's and the language's
  for (unsigned i = 0; i < facts.archive_count; ++i) {
    const ArchiveFacts& archive = facts.archives[i];
    if (archive.inactive_present && !archive.active_present) continue;
    char inactive[64];
    char active[64];
    shown(archive.inactive, inactive, sizeof inactive);
    shown(archive.active, active, sizeof active);
    if (archive.inactive_present) {
      add_line(report, kProblem,
               "Both %s and %s are in the game folder; the launcher never renames onto an "
               "existing file, so the start fails. Fix: move one of them out of the folder "
               "(keep the newer one).",
               inactive, active);
    } else if (archive.active_present) {
      char repair[128];
      add_line(report, kProblem,
               "%s is still active (named %s), as a run that was cut off leaves it. Fix: %s.",
               inactive, active, repair_of(archive, repair, sizeof repair));
    } else {
      report_missing(facts, archive, report);
    }
    if (archive.owner != kOwnedByPack || archive.active_present) all_in_place = false;
  }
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

void report_updates(const DiagnoseFacts& facts, Report* report) {
  if (!facts.update_address || facts.update_address[0] == '\0') {
    add_line(report, kOk, "This release has no update address: it never looks for updates.");
    return;
  }
  add_line(report, kInfo, "Updates: %s, %s.", facts.update_address,
           facts.update_key ? "signed (an update key is built in)"
                            : "not signed (no update key is built in)");
  if (facts.updates_disabled) {
    add_line(report, kOk,
             "Updates are turned off in launcher.ini (DisableInetUpdate=Yes): the server was "
             "not asked.");
    return;
  }
  if (!facts.update_checked) return;
  char version[kVersionTextSize];
  switch (facts.fetch) {
    case kFetched:
      add_line(report, kOk, "The update server answered (HTTP %u)%s and offers version %s.",
               facts.http_status, facts.update_key ? ", the signature is good," : "",
               facts.offered_version[0] != '\0'
                   ? shown(facts.offered_version, version, sizeof version)
                   : "(none)");
      break;
    case kNoAnswer:
      add_line(report, kProblem,
               "The update server did not answer within %u seconds (no connection, or the "
               "server is down). The game still starts, without the update check. Fix: check "
               "the Internet connection; if it works, try again later.",
               kCheckTimeoutMs / 1000);
      break;
    case kErrorStatus:
      add_line(report, kProblem,
               "The update server answered HTTP %u instead of the version file. The game still "
               "starts, without the update check. %s",
               facts.http_status, kTellTheTeam);
      break;
    case kNoSignature:
      add_line(report, kProblem,
               "The update server answered (HTTP %u), but its version file has no signature, so "
               "this release ignores it. %s",
               facts.http_status, kTellTheTeam);
      break;
    case kWrongSignature:
      add_line(report, kProblem,
               "The update server answered (HTTP %u), but the signature of its version file does "
               "not match the key built into this release, so it is ignored. %s",
               facts.http_status, kTellTheTeam);
      break;
  }
}

}  // namespace

bool format_diagnose_report(const DiagnoseFacts& facts, char* text, unsigned size) {
  Report report = {text, size, 0, 0, false};
  if (size > 0) text[0] = '\0';
  report_folder(facts, &report);
  report_settings(facts, &report);
  report_writing(facts, &report);
  report_language(facts, &report);
  report_archives(facts, &report);
  report_updates(facts, &report);
  finish(&report);
  return report.problems == 0;
}
