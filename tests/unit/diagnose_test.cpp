/*
 * Tests the launcher's -diagnose mode at two levels. At the first level, healthy() builds the
 * DiagnoseFacts of a sound install. Helpers such as archive, missing, left_active and under_wine
 * then spoil one thing per case, and format_diagnose_report turns the facts into text that flat()
 * rejoins before matching. Further tests cover cutting the report to a small buffer, keeping UTF-8
 * whole, wrapping at kReportColumns, and saying a fix shared by many archives only once. At the
 * second level, the DiagnoseRun fixture runs the whole launcher over the fake world and checks
 * that the gathered findings reach one report window while the folder stays untouched. The last
 * test runs a normal start and a -diagnose start against the same server answer, and requires the
 * report to quote the message box the start showed.
 */
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "launch/diagnose_report.h"
#include "launch/run_sequence.h"
#include "request/command_line.h"

namespace {

// The fixed front of the reg add command the report prints to set the language value. Cases append
// the language and " /reg:32 /f" so their expected lines match the report's command word for word.
const char kSetLanguage[] =
    "reg add \"HKLM\\SOFTWARE\\Electronic Arts\\EA Games\\Generals\" /v Language /t REG_SZ /d ";

// What -diagnose finds in a healthy install under Windows: every archive
// inactive, English in the 32-bit view, a server that answers.
DiagnoseFacts healthy() {
  DiagnoseFacts facts;
  // Clearing every byte first means each flag and count not set below reads false or 0:
  // updates_disabled, journal_present, unknown_key_count, damaged_count, signature_status and so
  // on. Every case relies on that, and DiagnoseFacts must stay plain data for memset to do it.
  memset(&facts, 0, sizeof facts);
  facts.folder_entered = true;
  strcpy(facts.folder, "C:\\Games\\Generals");
  facts.target_program = "generals.exe";
  facts.target_present = true;
  facts.ini_present = true;
  facts.settings_section = true;
  strcpy(facts.version, "1.0.5");
  facts.can_write = true;
  facts.test_file_removed = true;
  facts.free_space_known = true;
  // 8 << 30 bytes is 8 GiB, which the healthy case expects to read "8192 MB free on its disk" (8 ×
  // 1024).
  facts.free_bytes = 8ull << 30;
  facts.language_found = true;
  strcpy(facts.language, "English");
  language_archive_names("English", facts.language_inactive, facts.language_active);
  // Appends one ArchiveFacts at archive_count and advances the count. The trailing flags start
  // each archive present under its inactive name only, not active and not in the journal; missing
  // and left_active then change exactly those flags.
  auto add = [&facts](const char* inactive, const char* active, ArchiveOwner owner,
                      const char* option) {
    facts.archives[facts.archive_count++] = {inactive, active, owner, option, true, false, false};
  };
  const char* inactive;
  const char* active;
  // base_pair is asked for index 0, 1, 2 and so on until it returns false. Indices below
  // kHostOwnPairs are the game's archives; the rest belong to the mod. By the summary test's own
  // count, that is 4 of the game and 5 of the mod.
  for (unsigned i = 0; base_pair(i, &inactive, &active); ++i) {
    add(inactive, active, i < kHostOwnPairs ? kOwnedByGame : kOwnedByMod, nullptr);
  }
  PackArchive pack;
  // Pack archives carry the command-line option that needs them, such as -ExPack01. Owned by the
  // pack, a wholly missing pack is only a note, while a half-missing one is a problem, as the
  // cases below expect.
  for (unsigned i = 0; pack_archive(i, &pack); ++i) {
    add(pack.inactive, pack.active, kOwnedByPack, pack.option);
  }
  add(facts.language_inactive, facts.language_active, kLanguageOfMod, nullptr);
  // A reachable server giving HTTP 200 and offering the installed version, 1.0.5, with the
  // decision kDecideSameVersion. The healthy report therefore ends in "the start offers no
  // update".
  facts.update_address = "http://update.test/launcher/version.html";
  facts.update_checked = true;
  facts.decision = kDecideSameVersion;
  facts.http_status = 200;
  strcpy(facts.offered_version, "1.0.5");
  return facts;
}

// Finds an archive by its inactive name with an exact, case-sensitive strcmp. An unknown name
// records a test failure but still returns archives[0], so the caller's edit lands in a real entry
// instead of out of range.
ArchiveFacts& archive(DiagnoseFacts& facts, const char* inactive) {
  for (unsigned i = 0; i < facts.archive_count; ++i) {
    if (strcmp(facts.archives[i].inactive, inactive) == 0) return facts.archives[i];
  }
  ADD_FAILURE() << inactive << " is not among the archives";
  return facts.archives[0];
}

// Clears only inactive_present; active_present is already false from healthy(), so neither name of
// the pair is left in the folder.
void missing(DiagnoseFacts& facts, const char* inactive) {
  archive(facts, inactive).inactive_present = false;
}

// Models a run that was cut off, where only the active name remains. in_journal decides which fix
// the report gives: "launcher.journal lists it", or a plain start, or a start with the pack's
// option.
void left_active(DiagnoseFacts& facts, const char* inactive, bool in_journal) {
  ArchiveFacts& found = archive(facts, inactive);
  found.inactive_present = false;
  found.active_present = true;
  found.in_journal = in_journal;
}

// Puts the launcher under Wine 8.0 with the prefix /home/player/.wine. The Unix folder lies inside
// that prefix's dosdevices, so no "another prefix" problem arises until a case changes
// unix_folder.
void under_wine(DiagnoseFacts& facts) {
  strcpy(facts.wine_version, "8.0");
  strcpy(facts.wine_prefix, "/home/player/.wine");
  strcpy(facts.folder, "C:\\Games\\Generals");
  strcpy(facts.unix_folder, "/home/player/.wine/dosdevices/c:/Games/Generals");
}

// Formats into one static buffer of kDiagnoseReportSize bytes and returns it as a std::string. The
// result is stored through ok, which the cases compare with the presence of "Problem:".
std::string report_of(const DiagnoseFacts& facts, bool* ok) {
  static char text[kDiagnoseReportSize];
  *ok = format_diagnose_report(facts, text, sizeof text);
  return text;
}

// The report with every finding on one line again: its wrapped lines joined
// where the wrapping broke them.
std::string flat(std::string text) {
  // Each newline followed by the two-space indent of a continued line becomes one space. For
  // example, "Problem: a\n  b" becomes "Problem: a b". A newline not followed by two spaces stays,
  // so separate findings stay on separate lines. The search restarts from the front after each
  // replacement, so the loop ends only when no indented break is left.
  for (size_t at; (at = text.find("\n  ")) != std::string::npos;) text.replace(at, 3, " ");
  return text;
}

// Each case starts from healthy(), applies one change, and states whether the report counts as
// fine and which substrings must appear in the flattened text.
TEST(DiagnoseReport, EachCheckSaysOkOrTheProblemAndItsFix) {
  struct Case {
    const char* note;
    std::function<void(DiagnoseFacts&)> change;
    bool ok;
    std::vector<std::string> lines;  // each found in the report
  };
  const Case cases[] = {
      {"a healthy install", [](DiagnoseFacts&) {}, true,
       {"Everything the launcher checks is in order.\n\nGame folder: C:\\Games\\Generals\n",
        "OK: generals.exe is in the game folder.\n", "OK: launcher.ini: Karvend 2 version 1.0.5.\n",
        "OK: Writing in the game folder works; 8192 MB free on its disk.\n",
        "OK: The game's language is English (registry, 32-bit view).\n",
        "OK: The archives of the game and of Karvend 2 (QueltEnglish.quelt among them) are in "
        "place and inactive.\n",
        "OK: The expansion pack of -ExPack01 is installed.\n",
        "Updates: http://update.test/launcher/version.html, not signed (no update key is built "
        "in).\n",
        "OK: The update server answered (HTTP 200) and offers version 1.0.5, the one "
        "installed: the start offers no update.\n"}},
      {"the program's folder could not be entered", [](DiagnoseFacts& f) { f.folder_entered = false; },
       false, {"Problem: The launcher could not make its own folder the working folder"}},
      {"the editor's program is missing",
       [](DiagnoseFacts& f) {
         // The target is a pointer to the program's name, so switching it to the editor's program
         // makes every line of the report name worldbuilder.exe instead.
         f.target_program = "worldbuilder.exe";
         f.target_present = false;
       },
       false,
       {"Problem: worldbuilder.exe is not in this folder. Fix: put the launcher into the game's "
        "installation folder, the one that holds worldbuilder.exe.\n"}},
      {"no launcher.ini", [](DiagnoseFacts& f) { f.ini_present = false; }, false,
       {"Problem: launcher.ini is missing", "Fix: reinstall Karvend 2, or copy "
                                            "launcher.ini.sample to launcher.ini"}},
      {"no [settings] section", [](DiagnoseFacts& f) { f.settings_section = false; }, false,
       {"Problem: launcher.ini has no [settings] section", "Fix: add the line [settings]"}},
      {"no Version line", [](DiagnoseFacts& f) { f.version[0] = '\0'; }, false,
       {"Problem: launcher.ini has no Version line: when the update server answers, the start "
        "says \"Please reinstall, there are some Corrupt/Missing files\" (Expack0X). Fix: add "
        "Version="}},
      {"a misspelt key",
       [](DiagnoseFacts& f) {
         // One unknown key is enough for a problem. Its name is listed after "so they do
         // nothing:", followed by the five keys the launcher knows.
         strcpy(f.unknown_keys[0], "HouseColours");
         f.unknown_key_count = 1;
       },
       false,
       {"Problem: launcher.ini has keys the launcher does not know, so they do nothing: "
        "HouseColours. Fix: correct their spelling; the keys are Version, DisableInetUpdate, "
        "Swastika, HouseColors, VerifyFiles.\n"}},
      {"more unknown keys than are kept",
       [](DiagnoseFacts& f) {
         // All kept slots are filled with a name holding a control byte, and the count is set 3
         // above capacity. The expected text shows each control byte as '?' and lists eight names,
         // so it assumes kMaxUnknownKeys is 8, with the surplus said as "and 3 more".
         for (unsigned i = 0; i < kMaxUnknownKeys; ++i) strcpy(f.unknown_keys[i], "k\x01");
         f.unknown_key_count = kMaxUnknownKeys + 3;
       },
       false, {"k?, k?, k?, k?, k?, k?, k?, k? and 3 more. Fix:"}},
      {"a folder that takes no file, on Windows", [](DiagnoseFacts& f) { f.can_write = false; },
       false,
       {"Problem: The launcher cannot create files in the game folder",
        "Fix: give your account full control of the folder (Properties, Security)"}},
      {"a folder that takes no file, under Wine",
       [](DiagnoseFacts& f) {
         // The same unwritable folder under Wine gets a chown fix instead of the Windows
         // Properties and Security advice.
         under_wine(f);
         f.can_write = false;
       },
       false, {"Fix: make the folder and its files yours and writable (chown -R"}},
      {"the test file stays", [](DiagnoseFacts& f) { f.test_file_removed = false; }, false,
       {"could not remove it. Fix: delete it"}},
      {"the disk is nearly full", [](DiagnoseFacts& f) { f.free_bytes = 99ull << 20; }, false,
       {"OK: Writing in the game folder works.\n",
        "Problem: Only 99 MB are free on the game's disk"}},
      {"no language under Wine: the command for this prefix",
       [](DiagnoseFacts& f) {
         // Under Wine the reg add command is prefixed with WINEPREFIX in single quotes for the
         // running prefix, and it is told to run in a terminal rather than an administrator's
         // prompt.
         under_wine(f);
         f.language_found = false;
       },
       false,
       {"Running under Wine 8.0, prefix /home/player/.wine.\n",
        "Problem: The game's language is not in the registry (HKEY_LOCAL_MACHINE\\SOFTWARE\\"
        "Electronic Arts\\EA Games\\Generals, value Language, 32-bit view). The start says "
        "\"Please reinstall, there are some Corrupt/Missing files\", or with any option \"You "
        "dont have Expack0X installed\". Fix, in a terminal (with your game's language if it is "
        "not English): WINEPREFIX='/home/player/.wine' wine " +
            std::string(kSetLanguage) + "English /reg:32 /f\n"}},
      {"no language on Windows: reg in an administrator's prompt",
       [](DiagnoseFacts& f) { f.language_found = false; }, false,
       {"Fix, in a command prompt run as administrator (with your game's language if it is not "
        "English): " + std::string(kSetLanguage) + "English /reg:32 /f\n"}},
      {"the language only in the 64-bit view: that value goes into the command",
       [](DiagnoseFacts& f) {
         // With no 32-bit value but German in the 64-bit view, the report names German and puts
         // it, rather than English, into the command.
         under_wine(f);
         f.language_found = false;
         f.language_64_found = true;
         strcpy(f.language_64, "German");
       },
       false,
       {"Problem: The game's language is not in the registry's 32-bit view, where the launcher "
        "reads it; the 64-bit view has German.",
        "Fix, in a terminal: WINEPREFIX='/home/player/.wine' wine " + std::string(kSetLanguage) +
            "German /reg:32 /f\n"}},
      {"a 64-bit value unfit for a command line is not put into one",
       [](DiagnoseFacts& f) {
         // A 64-bit value holding a blank, a double quote and a semicolon is shown in the prose.
         // The command falls back to English, so the value never reaches the command line.
         f.language_found = false;
         f.language_64_found = true;
         strcpy(f.language_64, "Eng lish\";rm");
       },
       false, {"the 64-bit view has Eng lish\";rm.", std::string(kSetLanguage) + "English /reg:32"}},
      {"a prefix that cannot stand in single quotes is left out of the command",
       [](DiagnoseFacts& f) {
         // A prefix containing a single quote cannot be quoted, so the command drops the
         // WINEPREFIX part and starts with plain "wine reg add".
         under_wine(f);
         strcpy(f.wine_prefix, "/home/o'neil/.wine");
         f.language_found = false;
       },
       false, {"not English): wine reg add"}},
      {"a 500-character language is shown cut",
       [](DiagnoseFacts& f) {
         // A language of kMaxLanguageLength bytes is shown as 44 characters and "...". A long name
         // is no problem, so ok stays true.
         memset(f.language, 'L', kMaxLanguageLength);
         f.language[kMaxLanguageLength] = '\0';
       },
       true, {"The game's language is " + std::string(44, 'L') + "... (registry"}},
      {"an archive of the game is missing", [](DiagnoseFacts& f) { missing(f, "Window.big"); },
       false,
       {"Problem: Window.big, an archive of the game, is missing, so every start fails. Fix: "
        "reinstall or repair the game.\n"}},
      {"an archive of Karvend 2 is missing", [](DiagnoseFacts& f) { missing(f, "QueltArt.Quelt"); },
       false, {"QueltArt.Quelt, an archive of Karvend 2, is missing, so every start fails. Fix: "
               "reinstall Karvend 2.\n"}},
      {"the language archive is missing",
       [](DiagnoseFacts& f) { missing(f, "QueltEnglish.quelt"); }, false,
       {"Problem: QueltEnglish.quelt, Karvend 2's archive for the language English, is missing: "
        "the start says \"You dont have this language installed\"."}},
      {"a pack that is not installed is only a note",
       [](DiagnoseFacts& f) {
         // Both archives of -ExPack02 are missing, so the pack is simply not installed. That is a
         // note, ok stays true, and -ExPack01 is still reported as installed.
         missing(f, "QueltExpack02.quelt");
         missing(f, "QueltExpack02_Art.Quelt");
       },
       true,
       {"Note: The expansion pack of -ExPack02 is not installed (QueltExpack02.quelt and "
        "QueltExpack02_Art.Quelt); only -ExPack02 needs it.\n",
        "OK: The expansion pack of -ExPack01 is installed.\n"}},
      {"half a pack is a problem", [](DiagnoseFacts& f) { missing(f, "QueltExpack01_Art.Quelt"); },
       false,
       {"Problem: The expansion pack of -ExPack01 lacks QueltExpack01_Art.Quelt, so -ExPack01 "
        "fails."}},
      {"an archive left active, no journal",
       [](DiagnoseFacts& f) { left_active(f, "English.big", false); }, false,
       {"Problem: English.big is still active (named English.big.generals), as a run that was "
        "cut off leaves it. Fix: start the launcher once: every start first puts it back.\n"}},
      {"an archive left active that the journal lists",
       [](DiagnoseFacts& f) {
         // The journal lists the archive and the journal file is present, so the fix cites
         // launcher.journal and a separate note reports the file itself.
         left_active(f, "QueltArt.Quelt", true);
         f.journal_present = true;
       },
       false,
       {"Fix: start the launcher once: launcher.journal lists it, and the start puts it back.\n",
        "Note: launcher.journal is in the game folder"}},
      {"a pack's archive left active that no journal lists",
       [](DiagnoseFacts& f) { left_active(f, "QueltExpack02.quelt", false); }, false,
       {"Fix: start the launcher once with -ExPack02: that start puts it back.\n"}},
      {"both names of a pair",
       [](DiagnoseFacts& f) { archive(f, "QueltMaps.Quelt").active_present = true; }, false,
       {"Problem: Both QueltMaps.Quelt and QueltMaps.Big are in the game folder"}},
      {"the game folder lies in another prefix",
       [](DiagnoseFacts& f) {
         // The game's Unix folder lies under /home/player/Games/pfx/drive_c, so the part before
         // drive_c is taken as its prefix. With the language missing as well, the registry fix
         // must also use that prefix, not the running one.
         under_wine(f);
         strcpy(f.unix_folder, "/home/player/Games/pfx/drive_c/Games/Generals");
         f.language_found = false;
       },
       false,
       {"Problem: The game folder lies in the Wine prefix /home/player/Games/pfx, but the "
        "launcher runs in /home/player/.wine and reads that one's registry. Fix: start it with "
        "WINEPREFIX='/home/player/Games/pfx' wine",
        // and the registry's fix goes to the game's prefix too
        "WINEPREFIX='/home/player/Games/pfx' wine reg add"}},
      {"the prefix's own drive_c seen through Z: is the same prefix",
       [](DiagnoseFacts& f) {
         // The running prefix's own drive_c counts as the same prefix as its dosdevices/c: path,
         // so this case raises no problem.
         under_wine(f);
         strcpy(f.unix_folder, "/home/player/.wine/drive_c/Games/Generals");
       },
       true, {"Running under Wine 8.0"}},
      {"a release without an address",
       [](DiagnoseFacts& f) {
         // An empty address with no check made gives the "never looks for updates" line and no
         // problem.
         f.update_address = "";
         f.update_checked = false;
       },
       true, {"OK: This release has no update address: it never looks for updates.\n"}},
      {"updates turned off",
       [](DiagnoseFacts& f) {
         // Turning updates off is fine. Setting update_key also switches the address line from
         // "not signed" to "signed (an update key is built in)".
         f.updates_disabled = true;
         f.update_checked = false;
         f.update_key = true;
       },
       true, {"signed (an update key is built in)", "OK: Updates are turned off in launcher.ini"}},
      {"a signed offer, its version shown as text and the run's question quoted",
       [](DiagnoseFacts& f) {
         // The escape byte in the offered version is shown as '?' both in the report's prose and
         // inside the quoted question, so the version reads "1.0.6?[2J" in both places.
         f.update_key = true;
         f.decision = kDecideDownload;
         strcpy(f.offered_version, "1.0.6\x1b[2J");
       },
       true, {"OK: The update server answered (HTTP 200), the signature is good, and offers "
              "version 1.0.6?[2J: the start asks \"There is a new update available (1.0.6?[2J), "
              "the launcher will now download it.\"\n"}},
      {"a page offered",
       [](DiagnoseFacts& f) {
         // The decision kDecidePage quotes the question that opens a browser window instead of the
         // one that downloads.
         f.decision = kDecidePage;
         strcpy(f.offered_version, "1.0.6");
       },
       true, {"offers version 1.0.6: the start asks \"There is a new update available (1.0.6), a "
              "browser window will be opened where you can download it.\"\n"}},
      {"launcher.ini names no version",
       [](DiagnoseFacts& f) {
         // The missing Version line is a problem on its own; with the server answering, the update
         // line adds a note that the start ends with the Corrupt/Missing message.
         f.version[0] = '\0';
         f.decision = kDecideNoInstalledVersion;
       },
       false, {"Note: The update server answered (HTTP 200), but launcher.ini names no installed "
               "version: the start says \"Please reinstall, there are some Corrupt/Missing "
               "files\" (Expack0X) and ends.\n"}},
      {"an unsafe version", [](DiagnoseFacts& f) { f.decision = kDecideUnsafeVersion; }, false,
       {"may hold only letters, digits, '.', '-' and '_', so the start offers no update. Fix: "
        "nothing to do on this computer"}},
      {"a broken checksum", [](DiagnoseFacts& f) { f.decision = kDecideBrokenChecksum; }, false,
       {"but its checksum word (sha256=) is not 64 hex digits, so the start offers no update."}},
      {"a signed file without a checksum", [](DiagnoseFacts& f) { f.decision = kDecideNoChecksum; },
       false, {"but the signed version file has no checksum of the patch (sha256=), so the start "
               "offers no update."}},
      {"a page that is no web page", [](DiagnoseFacts& f) { f.decision = kDecidePageNotWeb; },
       false, {"on a page whose address is not http:// or https://, so the start offers no"}},
      {"an unknown mode", [](DiagnoseFacts& f) { f.decision = kDecideUnknownMode; }, false,
       {"but its second word is neither YES nor NO, so the start offers no update."}},
      {"the server is down", [](DiagnoseFacts& f) { f.decision = kDecideNoAnswer; }, false,
       {"Problem: The update server did not answer within 10 seconds", "Fix: check the Internet"}},
      {"an error page", [](DiagnoseFacts& f) {
         // The status code in the problem text comes from http_status, here 404.
         f.decision = kDecideErrorStatus;
         f.http_status = 404;
       },
       false, {"Problem: The update server answered HTTP 404 instead of the version file (a wrong "
               "address, or the file is not on the server), so the start offers no update;"}},
      {"no signature",
       [](DiagnoseFacts& f) {
         // signature_status 404 is printed after the .sig address. The next case leaves it at 0
         // from healthy()'s memset, and the report then says "no answer" instead.
         f.decision = kDecideNoSignature;
         f.signature_status = 404;
       },
       false, {"its version file has no signature (http://update.test/launcher/version.html.sig: "
               "HTTP 404), so this release ignores it and the start offers no update."}},
      {"no answer for the signature", [](DiagnoseFacts& f) { f.decision = kDecideNoSignature; },
       false, {"version.html.sig: no answer)"}},
      {"a wrong signature", [](DiagnoseFacts& f) { f.decision = kDecideWrongSignature; }, false,
       {"does not match the key built into this release, so it is ignored and the start offers "
        "no update."}},
      {"the list's files whole",
       [](DiagnoseFacts& f) {
         // A checked list whose files all match reports the count taken from listed_counted, here
         // 7.
         f.list_named = f.list_checked = true;
         f.listed_counted = 7;
       },
       true, {"OK: The 7 files of Karvend 2 the update server lists are whole."}},
      {"two files damaged",
       [](DiagnoseFacts& f) {
         // repair_bytes is 64 MiB plus 1 byte, and the expected "64.1 MB" shows that the download
         // size is rounded up to the next tenth of a megabyte.
         f.list_named = f.list_checked = true;
         f.listed_counted = 7;
         f.damaged_count = 2;
         strcpy(f.damaged[0], "QueltArt.Quelt");
         strcpy(f.damaged[1], "Art\\Textures\\AHOUSE");
         f.repair_bytes = (64ull << 20) + 1;
       },
       false,
       {"Problem: 2 files of Karvend 2 are missing or damaged: QueltArt.Quelt, "
        "Art\\Textures\\AHOUSE. Fix: start the launcher and answer OK to its question; the "
        "repair downloads 64.1 MB"}},
      {"more damaged files than are named",
       [](DiagnoseFacts& f) {
         // Only kMaxShownDamaged names are filled. The expected tail "and 3 more." shows that the
         // names beyond that limit are counted but not listed.
         f.list_named = f.list_checked = true;
         f.damaged_count = kMaxShownDamaged + 3;
         for (unsigned i = 0; i < kMaxShownDamaged; ++i) strcpy(f.damaged[i], "QueltMaps.Quelt");
       },
       false, {"QueltMaps.Quelt and 3 more."}},
      {"a list for another version",
       [](DiagnoseFacts& f) {
         // A list named for 1.0.6 while 1.0.5 is installed is only a note, so ok stays true.
         f.list_named = true;
         strcpy(f.list_version, "1.0.6");
       },
       true, {"Note: The list of Karvend 2's files is for version 1.0.6, not the installed one"}},
      {"a list that breaks its rules",
       [](DiagnoseFacts& f) {
         // kListRefused means the fetched list broke its rules, so the start checks and repairs
         // nothing; that is a problem.
         f.list_named = true;
         f.list_fetched = kListRefused;
       },
       false, {"breaks its rules, so the start checks and repairs no files."}},
      {"the check turned off",
       [](DiagnoseFacts& f) {
         // With VerifyFiles off, the damaged_count of 2 is not reported as a problem and ok stays
         // true.
         f.verify_disabled = true;
         f.list_named = true;
         f.damaged_count = 2;
       },
       true, {"OK: The check of Karvend 2's files is turned off in launcher.ini (VerifyFiles=No)"}},
  };
  // Each case gets a fresh healthy() copy, so no change leaks into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    DiagnoseFacts facts = healthy();
    c.change(facts);
    bool ok = false;
    std::string text = flat(report_of(facts, &ok));
    EXPECT_EQ(ok, c.ok) << text;
    // ok must agree with the text itself: it is true exactly when no "Problem:" appears anywhere
    // in the report.
    EXPECT_EQ(text.find("Problem:") == std::string::npos, c.ok) << text;
    for (const std::string& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  }
}

// Whether `text` is whole UTF-8: no character cut in half.
bool whole_utf8(const std::string& text) {
  // Walks the string one whole character at a time and returns false on the first character that
  // is cut or malformed.
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte: below 0x80 is 1, 110xxxxx is 2, 1110xxxx is 3 and
    // 11110xxx is 4. Anything else, such as a stray continuation byte, gives 0. For example, 0xC3
    // >> 5 is 6, so 0xC3 starts a 2-byte character.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A length of 0, or a character running past the end, means a character was cut.
    if (length == 0 || i + length > text.size()) return false;
    for (size_t j = 1; j < length; ++j) {
      // Each following byte of the character must be a continuation byte of the form 10xxxxxx.
      if ((static_cast<unsigned char>(text[i + j]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Runs twice, with odd set to 0 and then 1, so the cut is tried at two different byte offsets
// relative to the two-byte characters.
TEST(DiagnoseReport, ALineTooLongForItsBufferIsCutBetweenLetters) {
  // Two prefixes of 1000 bytes, in two-byte letters, on one line: more than
  // a line holds, so the cut falls between two letters or inside one.
  for (size_t odd : {0u, 1u}) {
    // The prefix reaches 1001 bytes: a slash plus 500 two-byte characters.
    SCOPED_TRACE(odd);
    DiagnoseFacts facts = healthy();
    under_wine(facts);
    std::string prefix = "/";
    while (prefix.size() < 1000) prefix += "\xd0\x98";
    // The running prefix is set to that long path.
    strcpy(facts.wine_prefix, prefix.c_str());
    // The other prefix comes first on the line: its length moves the cut.
    strcpy(facts.unix_folder, (prefix + std::string(1 + odd, 'y') + "/drive_c/G").c_str());
    bool ok = true;
    std::string text = report_of(facts, &ok);
    // A game folder in another prefix is a problem, so ok must be false.
    EXPECT_FALSE(ok);
    EXPECT_NE(text.find("Problem: The game folder lies in the Wine prefix"), std::string::npos);
    // Whatever the cut offset, the truncated report must still be whole UTF-8.
    EXPECT_TRUE(whole_utf8(text)) << text;
  }
}

// Checks the summary count, then formats the same facts into buffers of many sizes and compares
// each result with the uncut report.
TEST(DiagnoseReport, TheSummaryCountsEveryProblemAndLongReportsAreCutAtAWholeLine) {
  DiagnoseFacts facts = healthy();
  // Every archive missing, in a folder of Cyrillic letters long enough to
  // make each line long.
  std::string folder = "C:\\";
  while (folder.size() < 900) folder += "\xd0\x98\xd0\xb3\xd1\x80\xd1\x8b ";
  // The folder grows from 3 bytes in steps of 9 and stops at 903 bytes (3 + 100 × 9), so every
  // line that repeats it is long.
  strcpy(facts.folder, folder.c_str());
  // This clears the pack archives and the language archive as well as the base table.
  for (unsigned i = 0; i < facts.archive_count; ++i) facts.archives[i].inactive_present = false;
  // A server that does not answer adds one more problem, giving the 4 the summary must count.
  facts.decision = kDecideNoAnswer;
  bool ok = true;
  std::string whole = report_of(facts, &ok);
  EXPECT_FALSE(ok);
  // The game's 4 archives, Karvend 2's 5 (one finding each: one fix each),
  // the language archive and the server; the packs are merely not installed.
  EXPECT_EQ(whole.rfind("4 problems found: each line that begins with \"Problem:\" ends in "
                        "what to do.\n\nGame folder: C:\\",
                        0),
            0u)
      << whole;

  // The last line the formatter writes when it drops the rest of a report.
  const std::string cut_line =
      "(The report is too long for this window: the lines after this were left out.)\n";
  // The sizes cover several cases. 0 means nothing may be written. 1 leaves room for the
  // terminator only. 40 keeps part of the summary. 200 to 1500 force a cut. kDiagnoseReportSize
  // holds the whole report.
  for (unsigned size : {0u, 1u, 40u, 200u, 300u, 1200u, 1500u, kDiagnoseReportSize}) {
    SCOPED_TRACE(size);
    // The 16 guard bytes of '#' after size show any write past the given buffer.
    std::vector<char> buffer(size + 16, '#');
    format_diagnose_report(facts, buffer.data(), size);
    for (unsigned i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << "written past";
    // With size 0 not even a terminator fits, so the buffer is not read as a string.
    if (size == 0) continue;
    std::string text(buffer.data());
    // Text plus terminator must fit, so the length is at most size - 1.
    ASSERT_LT(text.size(), size);
    // The summary's start appears exactly when size is above 10. A 1-byte buffer, for example,
    // holds only an empty string.
    EXPECT_EQ(text.rfind("4 problems", 0) == 0, size > 10) << text;
    // The uncut report fits, so it must come out identical.
    if (size > whole.size()) {
      EXPECT_EQ(text, whole);
    } else if (size >= 200) {
      // Whole lines only, the report's first ones, and a last line saying
      // the rest was left out.
      ASSERT_GT(text.size(), cut_line.size());
      EXPECT_EQ(text.substr(text.size() - cut_line.size()), cut_line);
      std::string lines = text.substr(0, text.size() - cut_line.size());
      EXPECT_EQ(lines.back(), '\n');
      // The kept lines must be the uncut report's opening lines, byte for byte.
      EXPECT_EQ(whole.compare(0, lines.size(), lines), 0) << text;
    }
  }
}

// UTF-8 letters in `line`.
size_t columns(const std::string& line) {
  size_t count = 0;
  for (char c : line) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Splits on '\n'. An empty line in the middle yields "", and text ending in '\n' yields no empty
// last line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// A long folder, a prefix with blanks, a missing language and a 404 together produce long prose
// lines, a long command and a long path.
TEST(DiagnoseReport, ProseWrapsAt80ColumnsAndACommandOrPathStaysWhole) {
  DiagnoseFacts facts = healthy();
  under_wine(facts);
  // The blanks would give the wrapper break points inside the command, which must still stay
  // whole.
  strcpy(facts.wine_prefix, "/home/player/Games/a folder with blanks in its name/.wine");
  // The game folder is inside the running prefix's drive_c, so it is the same prefix.
  strcpy(facts.unix_folder, "/home/player/Games/a folder with blanks in its name/.wine/drive_c/G");
  // A Windows folder with multi-byte letters, longer than 80 columns, which must stay whole on its
  // "Game folder:" line.
  strcpy(facts.folder, "C:\\Program Files (x86)\\Jeux de strat\xc3\xa9gie\\Command and Conquer "
                       "Generals Zero Hour \xd0\x98\xd0\xb3\xd1\x80\xd1\x8b");
  // The missing language brings the WINEPREFIX command; the 404 adds a further long Problem line.
  facts.language_found = false;
  facts.decision = kDecideErrorStatus;
  facts.http_status = 404;
  bool ok = true;
  std::string text = report_of(facts, &ok);
  // The expected command, well over 80 columns, must appear unbroken on its own line indented by
  // two spaces.
  const std::string command =
      "WINEPREFIX='/home/player/Games/a folder with blanks in its name/.wine' wine reg add "
      "\"HKLM\\SOFTWARE\\Electronic Arts\\EA Games\\Generals\" /v Language /t REG_SZ /d English "
      "/reg:32 /f";
  const std::string folder_line = std::string("Game folder: ") + facts.folder;
  bool command_seen = false;
  bool folder_seen = false;
  for (const std::string& line : lines_of(text)) {
    SCOPED_TRACE(line);
    // The command on a line of its own, whole; the folder's path whole.
    if (line == "  " + command) command_seen = true;
    if (line == folder_line) folder_seen = true;
    // Only the command line and the folder line may exceed the column limit.
    if (line == "  " + command || line == folder_line) continue;
    // Columns are counted in characters, not bytes, so multi-byte letters do not shorten a line
    // early.
    EXPECT_LE(columns(line), kReportColumns);
    EXPECT_EQ(line.find_first_of("\x01\x02"), std::string::npos) << "no marker is left";
  }
  EXPECT_TRUE(command_seen) << text;
  EXPECT_TRUE(folder_seen) << text;
  // A finding goes on in indented lines; every finding starts a line.
  EXPECT_NE(text.find("\nProblem: The game's language is not in the registry\n  "
                      "(HKEY_LOCAL_MACHINE\\SOFTWARE\\Electronic Arts\\EA Games\\Generals, value"),
            std::string::npos)
      << text;
  // Flattened, the prose and the command form one line: the wrapped text leads straight into the
  // command and ends at its newline.
  EXPECT_NE(flat(text).find("Fix, in a terminal (with your game's language if it is not "
                            "English): " + command + "\n"),
            std::string::npos)
      << text;
}

// For each case, the summary count, the number of "Problem: " findings and each grouped finding's
// single appearance are all checked.
TEST(DiagnoseReport, AFixSharedByManyArchivesIsSaidOnce) {
  struct Case {
    const char* note;
    std::function<void(DiagnoseFacts&)> change;
    unsigned problems;
    std::vector<std::string> findings;  // each found once in the flat report
  } const cases[] = {
      {"a cut-off run left every archive of the base table active",
       [](DiagnoseFacts& f) {
         // The six archives of the base table whose left-active fix is a plain start share one
         // finding with one fix.
         for (const char* name : {"Window.big", "Maps.big", "INI.big", "English.big",
                                  "QueltArt.Quelt", "QueltAudio.Quelt"}) {
           left_active(f, name, false);
         }
         // The two archives the journal lists form a second group, whose fix cites
         // launcher.journal.
         left_active(f, "QueltINI.Quelt", true);
         left_active(f, "QueltMaps.Quelt", true);
         // The -ExPack01 archives form a third group, whose fix is a start with that option,
         // giving 3 problems in all.
         left_active(f, "QueltExpack01.quelt", false);
         left_active(f, "QueltExpack01_Art.Quelt", false);
       },
       3,
       {"Problem: Window.big (named Window.big.generals), Maps.big (named Maps.big.generals), "
        "INI.big (named INI.big.generals), English.big (named English.big.generals), "
        "QueltArt.Quelt (named QueltArt.big) and QueltAudio.Quelt (named QueltAudio.big) are "
        "still active, as a run that was cut off leaves them. Fix: start the launcher once: "
        "every start first puts them back.\n",
        "QueltINI.Quelt (named QueltINI.Big) and QueltMaps.Quelt (named QueltMaps.Big) are still "
        "active, as a run that was cut off leaves them. Fix: start the launcher once: "
        "launcher.journal lists them, and the start puts them back.\n",
        "QueltExpack01.quelt (named QueltExpack01.big) and QueltExpack01_Art.Quelt (named "
        "QueltExpack01_Art.big) are still active, as a run that was cut off leaves them. Fix: "
        "start the launcher once with -ExPack01: that start puts them back.\n"}},
      {"archives of the game and of Karvend 2 missing",
       [](DiagnoseFacts& f) {
         // Two missing game archives and three missing mod archives give one finding per owner, so
         // 2 problems.
         missing(f, "Window.big");
         missing(f, "INI.big");
         missing(f, "QueltArt.Quelt");
         missing(f, "QueltAudio.Quelt");
         missing(f, "QueltWindow.Quelt");
       },
       2,
       {"Problem: Window.big and INI.big, archives of the game, are missing, so every start "
        "fails. Fix: reinstall or repair the game.\n",
        "Problem: QueltArt.Quelt, QueltAudio.Quelt and QueltWindow.Quelt, archives of Karvend 2, "
        "are missing, so every start fails. Fix: reinstall Karvend 2.\n"}},
      {"two archives under both names",
       [](DiagnoseFacts& f) {
         // Two pairs present under both their names are listed in one finding, so 1 problem.
         archive(f, "QueltMaps.Quelt").active_present = true;
         archive(f, "Maps.big").active_present = true;
       },
       1,
       {"Problem: These archives are in the game folder under both their names: Maps.big / "
        "Maps.big.generals and QueltMaps.Quelt / QueltMaps.Big; the launcher never renames "
        "onto an existing file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    DiagnoseFacts facts = healthy();
    c.change(facts);
    bool ok = true;
    std::string text = flat(report_of(facts, &ok));
    // rfind with position 0 tests that the report starts with the count. "1 problem" matches the
    // front of both "1 problem" and "1 problems".
    EXPECT_EQ(text.rfind(std::to_string(c.problems) + " problem", 0), 0u) << text;
    size_t problems = 0;
    // Counts every "Problem: " in the text. Advancing from the match start by one finds the next
    // occurrence without counting any twice.
    for (size_t at = 0; (at = text.find("Problem: ", at)) != std::string::npos; ++at) ++problems;
    EXPECT_EQ(problems, c.problems) << text;
    for (const std::string& finding : c.findings) {
      size_t at = text.find(finding);
      EXPECT_NE(at, std::string::npos) << finding << "\nin\n" << text;
      // Searching again from one past the first match makes sure the finding is said once, not
      // repeated for each archive.
      EXPECT_EQ(text.find(finding, at + 1), std::string::npos) << "said twice: " << finding;
    }
  }
}

// The gathering, over the double: the checks see the folder, the registry
// and the server, and touch nothing.
struct DiagnoseRun : testing::Test {
  // Installs the folder with a -diagnose command line and Version 1.0.5, and has the server offer
  // 1.0.6 with YES, so a healthy run reports an offered update.
  void SetUp() override {
    fixture::install_folder("gamelauncher.exe -diagnose");
    fake::world().settings["Version"] = "1.0.5";
    fake::world().http["http://update.test/launcher/version.html"].chunks = {"1.0.6 YES http://x/"};
  }
  // Returns an empty string when no report window was opened, so failure messages can still print
  // text().
  std::string text() const {
    return fake::world().report_windows.empty() ? "" : fake::world().report_windows[0].text;
  }
};

TEST_F(DiagnoseRun, AHealthyFolderGetsTheReportWindowAndItsTextPrintedAndExit0) {
  // A copy of the folder's files taken before the run, to prove afterwards that -diagnose changed
  // none of them.
  auto before = fake::world().files;
  // A report with no problem ends the run with exit code 0.
  EXPECT_EQ(run_launcher(nullptr), 0) << text();
  ASSERT_EQ(fake::world().report_windows.size(), 1u);
  EXPECT_EQ(fake::world().report_windows[0].caption, "Karvend 2 Launcher check");
  EXPECT_TRUE(fake::world().message_boxes.empty());
  // The offered version comes from the server stub set up in SetUp.
  EXPECT_NE(text().find("offers version 1.0.6"), std::string::npos) << text();
  // The same text, printed before the window waits for the player.
  EXPECT_EQ(fake::world().printed, text());
  // The text must be printed before the window opens, since the window waits for the player.
  auto& log = fake::world().log;
  EXPECT_LT(std::find(log.begin(), log.end(), "print"),
            std::find(log.begin(), log.end(), "report window"));
  EXPECT_EQ(fake::world().folder_entered_at, 0) << "the program's folder is entered first";
  // The checks leave everything as they found it: the same files, no renames, no started processes
  // and every handle closed.
  EXPECT_EQ(fake::world().files, before);
  EXPECT_TRUE(fixture::renames().empty());
  EXPECT_TRUE(fake::world().processes.empty());
  EXPECT_EQ(fake::world().open_handles, 0);
  // A -diagnose run never shows the splash.
  for (const auto& line : fake::world().log) EXPECT_NE(line, "splash");
}

TEST_F(DiagnoseRun, WhatTheChecksFindGoesIntoTheReport) {
  struct Case {
    const char* note;
    std::function<void()> change;
    const char* line;
  } const cases[] = {
      {"a read-only folder", [] { fake::world().read_only = true; },
       "Problem: The launcher cannot create files in the game folder"},
      {"a misspelt key", [] { fake::world().settings["HouseColours"] = "No"; },
       "do nothing: HouseColours."},
      {"no [settings] section", [] { fake::world().sections = {"setting"}; },
       "launcher.ini has no [settings] section"},
      {"the language only in the 64-bit view",
       [] {
         // The registry is emptied first so French exists only in the 64-bit view.
         fake::world().registry.clear();
         fake::set_language("French", fake::kView64);
       },
       "the 64-bit view has French."},
      {"an archive left active that the journal lists",
       [] {
         // The archive is left under its active name, and the journal line records the rename, so
         // the report cites the journal.
         fake::world().files.erase("QueltArt.Quelt");
         fake::world().files["QueltArt.big"] = "content of QueltArt.Quelt";
         fake::world().files["launcher.journal"] = "QueltArt.Quelt > QUELTART.BIG\r\n";
       },
       "launcher.journal lists it"},
      {"the server is down", [] { fake::world().http.clear(); }, "did not answer within 10"},
      {"under Wine, in another prefix",
       [] {
         // The game folder's Unix path lies under /srv/pfx while the launcher runs in /root/.wine.
         fake::world().wine_version = "8.0";
         fake::world().wine_prefix = "/root/.wine";
         fake::world().unix_folder = "/srv/pfx/drive_c/Games/Generals";
       },
       "lies in the Wine prefix /srv/pfx, but the launcher runs in /root/.wine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // SetUp runs again for each case to reapply the install and the server before the case's
    // change.
    SetUp();
    c.change();
    auto before = fake::world().files;
    // Any problem found ends the run with exit code 1.
    EXPECT_EQ(run_launcher(nullptr), 1);
    ASSERT_EQ(fake::world().report_windows.size(), 1u);
    EXPECT_NE(flat(text()).find(c.line), std::string::npos) << text();
    // Even with a problem found, the checks change no file.
    EXPECT_EQ(fake::world().files, before);
    EXPECT_EQ(fake::world().open_handles, 0);
  }
}

// One rule for both: for each answer of the server, the self-check's
// update line says what a run does with it, quoting the run's own question.
TEST(Diagnose, TheUpdateLineSaysWhatTheRunDoes) {
  // 64 hex digits, the length a sha256= checksum must have to count as valid.
  const std::string digest(64, 'a');
  struct Case {
    const char* note;
    const char* installed;
    std::string body;  // empty: the server is down
    unsigned status;
  } const cases[] = {
      {"a download", "1.0.5", "1.0.6 YES http://x/p.exe", 200},
      {"a download with its checksum", "1.0.5", "1.0.6 YES http://x/p.exe sha256=" + digest, 200},
      {"a page", "1.0.5", "1.0.6 NO http://x/", 200},
      {"the same version", "1.0.5", "1.0.5 YES http://x/p.exe", 200},
      {"a broken checksum", "1.0.5", "1.0.6 YES http://x/p.exe sha256=12", 200},
      {"an unsafe version", "1.0.5", "1.0.6&x YES http://x/p.exe", 200},
      {"an unsafe version for a page is no matter", "1.0.5", "1.0.6&x NO http://x/", 200},
      {"a page that is no web page", "1.0.5", "1.0.6 NO file:///C:/x.exe", 200},
      {"an unknown mode", "1.0.5", "1.0.6 yes http://x/p.exe", 200},
      {"an error page", "1.0.5", "1.0.6 YES http://x/p.exe", 404},
      {"no answer", "1.0.5", "", 200},
      {"no installed version", "", "1.0.6 YES http://x/p.exe", 200},
  };
  const char kAddress[] = "http://update.test/launcher/version.html";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Installs the folder with the given command line and sets Version only when the case has one.
    // The body and status are served only for a non-empty body, so an empty body leaves the
    // address unanswered.
    auto serve = [&c, &kAddress](const char* command_line) {
      fixture::install_folder(command_line);
      if (c.installed[0] != '\0') fake::world().settings["Version"] = c.installed;
      if (!c.body.empty()) {
        fake::world().http[kAddress].chunks = {c.body};
        fake::world().http[kAddress].status = c.status;
      }
    };
    // The run: every offer declined, so it goes on to the game.
    serve("gamelauncher.exe");
    // Cancel declines the one offer the run may show, so the run goes on instead of downloading.
    fake::world().message_box_answers = {kIdCancel};
    // The run may end through fake::ProcessExit, for example after the Corrupt/Missing message;
    // catching it keeps the boxes shown so far readable.
    try {
      fixture::run_process();
    } catch (const fake::ProcessExit&) {
    }
    // The boxes are copied before serve installs a fresh folder for the -diagnose run.
    std::vector<fake::MessageBoxCall> boxes = fake::world().message_boxes;
    serve("gamelauncher.exe -diagnose");
    run_launcher(nullptr);
    ASSERT_EQ(fake::world().report_windows.size(), 1u);
    std::string report = flat(fake::world().report_windows[0].text);
    // If the run showed no box, the report must say the start offers no update.
    if (boxes.empty()) {
      EXPECT_NE(report.find("the start offers no update"), std::string::npos) << report;
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      // A "New Update Available" box is a question the report quotes with "asks". Any other box is
      // a message after which the start ends, so it is quoted with "says" and its caption.
      const std::string quoted = boxes[0].caption == "New Update Available"
                                     ? "the start asks \"" + boxes[0].text + "\"\n"
                                     : "the start says \"" + boxes[0].text + "\" (" +
                                           boxes[0].caption + ") and ends.\n";
      EXPECT_NE(report.find(quoted), std::string::npos) << quoted << "\nin\n" << report;
      // A run that did show a box must not be described as offering no update.
      EXPECT_EQ(report.find("the start offers no update"), std::string::npos) << report;
    }
  }
}

}  // namespace
