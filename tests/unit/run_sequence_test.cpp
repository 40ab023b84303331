#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "launch/deliverable.h"
#include "launch/run_sequence.h"
#include "request/player_texts.h"
#include "ui/download_report.h"

namespace {

using Lines = std::vector<std::string>;

// The log without the individual renames and settings reads: the stages.
Lines stages() {
  Lines result;
  for (const auto& line : fake::world().log) {
    if (line.rfind("rename ", 0) == 0 || line.rfind("setting ", 0) == 0 ||
        line.rfind("registry ", 0) == 0) {
      continue;
    }
    // The journal's size is not a stage.
    result.push_back(line.rfind("write ", 0) == 0 ? line.substr(0, line.rfind(' ')) : line);
  }
  return result;
}

void prepare(const char* command_line) {
  fixture::install_folder(command_line);
  fake::world().settings["DisableInetUpdate"] = "Yes";
}

TEST(RunLauncher, RunsTheTargetAndRestoresAfterASecond) {
  prepare("gamelauncher.exe -quickstart -ExPack01");
  auto before = fake::world().files;
  std::string lock_during_game;
  fake::world().during_target = [&lock_during_game] {
    lock_during_game = fake::world().files["launcher.lck"];
  };
  EXPECT_EQ(fixture::run_process(), 0);
  EXPECT_EQ(stages(), (Lines{"lock launcher.lck taken", "lock says launcher=1000\r\n", "splash",
                             "splash closed",
                             "create launcher.journal.tmp", "write launcher.journal.tmp",
                             "flush launcher.journal.tmp", "close file",
                             "replace launcher.journal.tmp > launcher.journal",
                             "start generals.exe ok", "lock says launcher=1000\r\ngame=2000\r\n",
                             "run generals.exe", "wait generals.exe",
                             "close process", "sleep 1000", "read file launcher.journal",
                             "delete launcher.journal"}));
  ASSERT_EQ(fake::world().processes.size(), 1u);
  EXPECT_EQ(fake::world().processes[0].command_line, "-showTeamDot -noshellmap");
  EXPECT_FALSE(fake::world().processes[0].hidden);
  // The game holds the folder's lock too, and the lock names both.
  EXPECT_TRUE(fake::world().processes[0].holds_lock);
  EXPECT_EQ(lock_during_game, "launcher=1000\r\ngame=2000\r\n");
  EXPECT_TRUE(fake::world().message_boxes.empty());
  EXPECT_EQ(fake::world().files, before);
  EXPECT_EQ(fake::world().open_handles, 0);

  // The closing restore comes after the wait: nothing is renamed back
  // before the second has passed.
  const Lines& log = fake::world().log;
  auto sleep = std::find(log.begin(), log.end(), "sleep 1000");
  EXPECT_NE(std::find(sleep, log.end(), "rename Window.big.generals > Window.big"), log.end());
}

TEST(RunLauncher, ActivationFailureShowsTheRightMessage) {
  struct Case {
    const char* note;
    const char* command_line;
    const char* missing;
    const char* text;
    const char* caption;
  } const cases[] = {
      {"no argument, broken install", "gamelauncher.exe", "Window.big",
       "Please reinstall, there are some Corrupt/Missing files", "Error"},
      {"pack not installed", "gamelauncher.exe -ExPack01", "QueltExpack01.quelt",
       "You dont have Expack0X installed", "Expack0X"},
      {"any unknown word counts as arguments", "gamelauncher.exe -foo", "Window.big",
       "You dont have Expack0X installed", "Expack0X"},
      {"same pack twice", "gamelauncher.exe -ExPack02 -ExPack02", nullptr,
       "You dont have Expack0X installed", "Expack0X"},
      {"extra rename without its active name", "gamelauncher.exe -extrarename a", nullptr,
       "You dont have Expack0X installed", "Expack0X"},
      // The host's own Window.big is this pair's active name: no restore may
      // take it away, or the plain game would lose it.
      {"a modder's archive in place of the host's, not installed",
       "gamelauncher.exe -extrarename MyWindow.big Window.big", nullptr,
       "You dont have Expack0X installed", "Expack0X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    prepare(c.command_line);
    fake::world().files["a"] = "a";
    if (c.missing) fake::world().files.erase(c.missing);
    auto before = fake::world().files;
    EXPECT_EQ(fixture::run_process(), 2);
    ASSERT_EQ(fake::world().message_boxes.size(), 1u);
    EXPECT_EQ(fake::world().message_boxes[0].text, c.text);
    EXPECT_EQ(fake::world().message_boxes[0].caption, c.caption);
    EXPECT_EQ(fake::world().message_boxes[0].type, 0x30u);
    EXPECT_TRUE(fake::world().processes.empty());
    EXPECT_EQ(fake::world().files, before);
    // Everything is back before the message: the plain game works while it
    // is shown.
    const Lines& log = fake::world().log;
    auto message = std::find(log.begin(), log.end(), std::string("message ") + c.caption);
    for (auto line = message; line != log.end(); ++line) {
      EXPECT_TRUE(line->rfind("rename ", 0) != 0 || line->find(" failed") != std::string::npos)
          << "renamed after the message: " << *line;
    }
  }
}

TEST(RunLauncher, MissingRegistryKeyNeverStartsTheTarget) {
  prepare("gamelauncher.exe");
  fake::world().registry.clear();
  auto before = fake::world().files;
  EXPECT_EQ(fixture::run_process(), 2);
  EXPECT_TRUE(fake::world().processes.empty());
  EXPECT_EQ(fake::world().files, before);
}

TEST(RunLauncher, TargetThatCannotStartEndsWith3) {
  prepare("gamelauncher.exe -launch missing.exe");
  auto before = fake::world().files;
  EXPECT_EQ(fixture::run_process(), 3);
  ASSERT_EQ(fake::world().message_boxes.size(), 1u);
  EXPECT_EQ(fake::world().message_boxes[0].text,
            "Please reinstall, there are some Corrupt/Missing files");
  EXPECT_EQ(fake::world().message_boxes[0].caption, "Error");
  EXPECT_EQ(fake::world().message_boxes[0].type, 0x30u);
  EXPECT_EQ(fake::world().processes[0].application, "missing.exe");
  EXPECT_EQ(fake::world().files, before);
}

TEST(RunLauncher, LanguageArchiveMissingPutsEverythingBackAndEndsWithMinus666) {
  prepare("gamelauncher.exe -ExPack01");
  fake::world().settings["HouseColors"] = "No";
  fake::world().files.erase("QueltEnglish.quelt");
  auto before = fake::world().files;
  EXPECT_EQ(fixture::run_process(), -666);
  EXPECT_TRUE(fake::world().processes.empty());
  ASSERT_EQ(fake::world().message_boxes.size(), 1u);
  const auto& box = fake::world().message_boxes[0];
  EXPECT_EQ(box.text, "You dont have this language installed");
  EXPECT_EQ(box.caption, "LanguageError");
  EXPECT_EQ(box.type, 0x30u);
  EXPECT_EQ(box.owner, nullptr);
  // Right after the run, before any new start, the folder is as it was.
  EXPECT_EQ(fake::world().files, before);
  // The renames back come before the message.
  const auto& log = fake::world().log;
  auto message = std::find(log.begin(), log.end(), "message LanguageError");
  EXPECT_NE(std::find(log.begin(), message, "rename Window.big.generals > Window.big"), message);
}

TEST(RunLauncher, ACompleteRunLeavesNothingOfOursAndAHeldArchiveIsWaitedFor) {
  prepare("gamelauncher.exe -ExPack01");
  auto before = fake::world().files;
  // Held past the one-second wait for three more tries, then let go.
  fake::world().held_open = {"QueltExpack01.big"};
  fake::world().held_renames_left = 3;
  EXPECT_EQ(fixture::run_process(), 0);
  EXPECT_EQ(fake::world().files, before);

  // Held for good: the player is told which files stay active, the run ends
  // with 5, and its journal stays for the next start, which puts the
  // archives back once they are free.
  prepare("gamelauncher.exe -ExPack01");
  fake::world().held_open = {"QueltExpack01.big", "QueltWindow.big"};
  EXPECT_EQ(fixture::run_process(), 5);
  EXPECT_EQ(fake::world().files.count("QueltExpack01.big"), 1u);
  EXPECT_EQ(fake::world().files.count("launcher.journal"), 1u);
  ASSERT_EQ(fake::world().message_boxes.size(), 1u);
  const auto& box = fake::world().message_boxes[0];
  EXPECT_EQ(box.caption, "Launcher");
  EXPECT_EQ(box.type, 0x30u);
  EXPECT_EQ(box.text, std::string(kRestoreIncompleteText) + "    QueltWindow.big\n" +
                          "    QueltExpack01.big\n" + kRestoreIncompleteEnd);
  fake::world().held_open.clear();
  fake::world().command_line = "gamelauncher.exe";
  EXPECT_EQ(fixture::run_process(), 0);
  EXPECT_EQ(fake::world().files, before);
}

TEST(RunLauncher, ASettingsChangeDuringTheGameDoesNotChangeWhatIsPutBack) {
  struct Case {
    const char* note;
    fake::Settings at_start;
    fake::Settings during_game;
  } const cases[] = {
      {"textures switched on while playing", {{"DisableInetUpdate", "Yes"}},
       {{"DisableInetUpdate", "Yes"}, {"Swastika", "Yes"}, {"HouseColors", "No"}}},
      {"textures switched off while playing",
       {{"DisableInetUpdate", "Yes"}, {"Swastika", "Yes"}, {"HouseColors", "No"}},
       {{"DisableInetUpdate", "Yes"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    prepare("gamelauncher.exe -ExPack01");
    fake::world().settings = c.at_start;
    auto before = fake::world().files;
    fake::Settings during = c.during_game;
    fake::world().during_target = [during] { fake::world().settings = during; };
    EXPECT_EQ(fixture::run_process(), 0);
    EXPECT_EQ(fake::world().files, before);
  }
}

TEST(RunLauncher, NamesFollowWindowsRules) {
  // Letter case on disk differs from the table's; the language is in the
  // 32-bit view, and another one in the 64-bit view is not read.
  prepare("gamelauncher.exe");
  fake::world().files.erase("Window.big");
  fake::world().files["WINDOW.BIG"] = "content of Window.big";
  fake::set_language("German", fake::kView64);
  fake::world().settings["houseCOLORS"] = " no ";
  std::vector<std::string> during;
  fake::world().during_target = [&during] { during = fake::names(); };
  EXPECT_EQ(fixture::run_process(), 0);
  auto has = [&during](const char* name) {
    return std::find(during.begin(), during.end(), name) != during.end();
  };
  EXPECT_TRUE(has("Window.big.generals"));
  EXPECT_TRUE(has("QueltEnglish.big"));
  EXPECT_TRUE(has("Art\\Textures\\AHOUSE.dds"));
  // A rename gives the name the letter case it is renamed to, as Windows
  // does: the archive comes back as the launcher's table spells it.
  std::vector<std::string> after = fake::names();
  EXPECT_NE(std::find(after.begin(), after.end(), "Window.big"), after.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), "WINDOW.BIG"), after.end());
}

TEST(RunLauncher, TheLockAndTheRepairComeBeforeTheUpdateCheck) {
  // A run cut off while its game ran left a journal and the folder active.
  prepare("gamelauncher.exe -ExPack01");
  auto before = fake::world().files;
  try {
    fake::world().during_target = [] { throw fake::Killed{}; };
    fixture::run_process();
  } catch (const fake::Killed&) {
    fake::process_ended();
  }
  ASSERT_EQ(fake::world().files.count("QueltExpack01.big"), 1u);
  fake::world().during_target = nullptr;
  fake::world().log.clear();
  fake::world().command_line = "gamelauncher.exe";
  fake::world().settings["DisableInetUpdate"] = "no";
  EXPECT_EQ(fixture::run_process(), 0);
  const Lines& log = fake::world().log;
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "lock launcher.lck taken");
  auto check = std::find(log.begin(), log.end(), "internet LAUNCHER");
  ASSERT_NE(check, log.end());
  // Every pair of the journal went back before the update check began.
  EXPECT_NE(std::find(log.begin(), check, "rename QueltExpack01.big > QueltExpack01.quelt"), check);
  EXPECT_NE(std::find(log.begin(), check, "rename Window.big.generals > Window.big"), check);
  EXPECT_NE(std::find(log.begin(), check, "delete launcher.journal"), check);
  EXPECT_EQ(fake::world().files, before);

  prepare("gamelauncher.exe");
  fake::world().settings["DisableInetUpdate"] = "YES";
  fixture::run_process();
  for (const auto& line : fake::world().log) {
    EXPECT_NE(line.rfind("internet", 0), 0u);
    EXPECT_NE(line, "setting Version");
  }
}

const char* const kLauncherRuns = kAlreadyRunningText;
const char* const kGameRuns = kGameStillRunningText;
const char* const kOtherHolds = kLockHeldByOtherText;

TEST(RunLauncher, ASecondLauncherChangesNothingAndSaysWhoHoldsTheFolder) {
  struct Case {
    const char* note;
    const char* lock_text;
    bool readable;
    std::set<unsigned> running;
    const char* text;
  } const cases[] = {
      {"a launcher runs, its game too", "launcher=7\r\ngame=8\r\n", true, {7, 8}, kLauncherRuns},
      {"a launcher runs, before its game", "launcher=7\r\n", true, {7}, kLauncherRuns},
      {"the game of a killed launcher", "launcher=7\r\ngame=8\r\n", true, {8}, kGameRuns},
      {"the install script running a patch", "patch output\r\n", true, {7, 8}, kOtherHolds},
      {"a program that lets nobody read it", "launcher=7\r\n", false, {7}, kOtherHolds},
      {"ids of processes long gone", "launcher=7\r\ngame=8\r\n", true, {}, kOtherHolds},
      {"an empty lock", "", true, {0}, kOtherHolds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    prepare("editorlauncher.exe -quickstart");
    fake::world().settings["DisableInetUpdate"] = "No";
    // The holder runs with the folder active.
    fake::hold_lock("launcher.lck", c.lock_text, c.readable);
    fake::world().live_processes = c.running;
    fake::world().files.erase("QueltArt.Quelt");
    fake::world().files["QueltArt.big"] = "content of QueltArt.Quelt";
    fake::world().files["launcher.journal"] = "QueltArt.Quelt > QueltArt.big\r\n";
    auto before = fake::world().files;
    EXPECT_EQ(run_launcher(nullptr), 4);
    ASSERT_EQ(fake::world().message_boxes.size(), 1u);
    const auto& box = fake::world().message_boxes[0];
    EXPECT_EQ(box.caption, "Launcher");
    EXPECT_EQ(box.text, c.text);
    // Topmost (MB_TOPMOST): the other launcher may show its splash just
    // after this box, and the box must stay in front of it.
    EXPECT_EQ(box.type, 0x30u | 0x40000u);
    EXPECT_EQ(fake::world().files, before);
    EXPECT_TRUE(fake::world().processes.empty());
    EXPECT_EQ(fixture::renames(), std::vector<std::string>{});
    for (const auto& line : fake::world().log) EXPECT_NE(line.rfind("internet", 0), 0u) << line;
  }
}

TEST(RunLauncher, TheGameOfAKilledLauncherKeepsTheFolderUntilItEnds) {
  prepare("gamelauncher.exe -ExPack01");
  auto before = fake::world().files;
  std::string lock_at_handover;
  try {
    fake::world().before_target_runs = [&lock_at_handover] {
      lock_at_handover = fake::world().files["launcher.lck"];
    };
    fake::world().during_target = [] { throw fake::Killed{}; };
    fixture::run_process();
  } catch (const fake::Killed&) {
    fake::process_ended(true);
  }
  fake::world().before_target_runs = nullptr;
  fake::world().during_target = nullptr;
  // The game is named before it holds the folder: a launcher killed at
  // any moment after leaves an id the next one can tell the player.
  EXPECT_EQ(lock_at_handover, "launcher=1000\r\ngame=2000\r\n");
  ASSERT_EQ(fake::world().files.count("QueltExpack01.big"), 1u);
  auto active = fake::world().files;

  // A plain start while the game runs on its renamed archives: nothing is
  // put back under its feet, and the player is told to close the game.
  fake::world().log.clear();
  fake::world().command_line = "gamelauncher.exe";
  EXPECT_EQ(fixture::run_process(), 4);
  ASSERT_EQ(fake::world().message_boxes.size(), 1u);
  EXPECT_EQ(fake::world().message_boxes[0].text, kGameRuns);
  EXPECT_EQ(fixture::renames(), std::vector<std::string>{});
  EXPECT_EQ(fake::world().files, active);
  EXPECT_EQ(fake::world().processes.size(), 1u);

  // Once the game has ended, the next start puts the folder back.
  fake::game_ended();
  EXPECT_EQ(fake::world().files.count("launcher.lck"), 0u);
  EXPECT_EQ(fixture::run_process(), 0);
  EXPECT_EQ(fake::world().files, before);
}

TEST(RunLauncher, NoJournalNoRenames) {
  struct Case {
    const char* note;
    void (*setup)();
  } const cases[] = {
      {"a folder in the way of launcher.journal.tmp",
       [] { fake::world().files["launcher.journal.tmp"] = "<folder>"; }},
      {"a folder in the way of launcher.journal",
       [] { fake::world().files["launcher.journal"] = "<folder>"; }},
      {"a full disk", [] { fake::world().write_fails_at = 0; }},
      // Replacing it would forget the pairs of a cut-off run it lists.
      {"a journal another program holds open", [] {
         fake::world().files["launcher.journal"] = "mine.off > mine.on\r\n";
         fake::world().open_files.insert("launcher.journal");
       }},
      {"a short write", [] {
         fake::world().write_fails_at = 0;
         fake::world().short_write = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    prepare("gamelauncher.exe -ExPack01");
    c.setup();
    auto before = fake::world().files;
    EXPECT_EQ(fixture::run_process(), 2);
    ASSERT_EQ(fake::world().message_boxes.size(), 1u);
    const auto& box = fake::world().message_boxes[0];
    EXPECT_EQ(box.caption, "Launcher");
    EXPECT_NE(box.text.find("Can't write launcher.journal in the game folder"), std::string::npos);
    EXPECT_TRUE(fake::world().processes.empty());
    for (const auto& line : fixture::renames()) {
      EXPECT_NE(line.find(" failed"), std::string::npos) << "renamed: " << line;
    }
    EXPECT_EQ(fake::world().files, before);
  }
}

TEST(RunLauncher, WithoutTheLockNoUpdateIsInstalled) {
  prepare("gamelauncher.exe");
  fake::world().settings["DisableInetUpdate"] = "No";
  fake::world().settings["Version"] = "1.0.5";
  fake::world().http[kVersionFileAddress].chunks = {"1.0.6 YES http://update.test/patch.exe"};
  fake::world().http["http://update.test/patch.exe"].chunks = {"MZ patch"};
  fake::world().files["launcher.lck"] = "<folder>";
  auto before = fake::world().files;
  EXPECT_EQ(fixture::run_process(), 0);
  std::vector<std::string> captions;
  for (const auto& box : fake::world().message_boxes) captions.push_back(box.caption + ": " + box.text);
  EXPECT_EQ(captions, (std::vector<std::string>{
                          "New Update Available: There is a new update available (1.0.6), the "
                          "launcher will now download it.",
                          std::string("Launcher: ") + kNoLockText}));
  EXPECT_EQ(fake::world().message_boxes[1].owner, nullptr);
  // Nothing was downloaded, and the run went on.
  for (const auto& line : fake::world().log) EXPECT_NE(line, "open http://update.test/patch.exe");
  ASSERT_EQ(fake::world().processes.size(), 1u);
  EXPECT_EQ(fake::world().processes[0].application, "generals.exe");
  EXPECT_EQ(fake::world().files, before);
}

TEST(RunLauncher, TheSplashComesFirstWithTheCheckBehindIt) {
  const char kPage[] = "1.0.6 NO http://www.karvend2.test/download";
  const char kDownload[] = "1.0.6 YES http://update.test/patch.exe";
  struct Case {
    const char* note;
    const char* body;           // the version file; null: no server
    const char* version;        // launcher.ini's; null: none
    bool late;                  // the check overruns its bound
    std::deque<int> answers;    // the player's answers to the boxes
    int code;                   // -1: the process ended with 0 itself
    Lines boxes;                // the captions, in order
    bool hidden;                // the splash left the screen for them
  } const cases[] = {
      {"no server", nullptr, "1.0.5", false, {}, 0, {}, false},
      {"the same version", "1.0.5 YES http://update.test/patch.exe", "1.0.5", false, {}, 0, {},
       false},
      {"an offer declined", kDownload, "1.0.5", false, {kIdCancel}, 0, {"New Update Available"},
       true},
      {"a page declined", kPage, "1.0.5", false, {kIdCancel}, 0, {"New Update Available"}, true},
      {"a page opened", kPage, "1.0.5", false, {kIdOk}, -1, {"New Update Available"}, true},
      {"a broken install", kDownload, nullptr, false, {}, -1, {"Expack0X"}, true},
      // A silent server: the run does not wait for its answer.
      {"an answer after the bound", kDownload, "1.0.5", true, {}, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    prepare("gamelauncher.exe");
    fake::World& world = fake::world();
    world.settings.clear();
    if (c.version) world.settings["Version"] = c.version;
    if (c.body) world.http[kVersionFileAddress].chunks = {c.body};
    world.splash_job_late = c.late;
    world.message_box_answers = c.answers;
    int code = -1;
    try {
      code = fixture::run_process();
    } catch (const fake::ProcessExit& exit) {
      EXPECT_EQ(exit.code, 0u);
    }
    EXPECT_EQ(code, c.code);
    Lines captions;
    for (const auto& box : world.message_boxes) captions.push_back(box.caption);
    EXPECT_EQ(captions, c.boxes);
    EXPECT_EQ(world.processes.size(), c.code == 0 ? 1u : 0u);

    const Lines& log = world.log;
    auto at = [&log](const std::string& line) { return std::find(log.begin(), log.end(), line); };
    // The splash is up before the server is asked, and the check runs
    // behind it with the check's own bound.
    ASSERT_NE(at("splash"), log.end());
    EXPECT_LT(at("splash"), at("splash job, bound 10000 ms"));
    EXPECT_LT(at("splash"), at("internet LAUNCHER"));
    // Every box is shown with the splash off the screen, and a declined
    // offer brings it back before the run goes on.
    auto hidden = at("splash hidden");
    EXPECT_EQ(hidden != log.end(), c.hidden);
    for (const auto& box : c.boxes) EXPECT_LT(hidden, at("message " + box)) << box;
    if (c.hidden && c.code == 0) {
      ASSERT_NE(at("splash shown again"), log.end());
      EXPECT_LT(at("message New Update Available"), at("splash shown again"));
      EXPECT_LT(at("splash shown again"), at("splash closed"));
    }
    if (c.code == 0) {
      EXPECT_LT(at("splash closed"), at("start generals.exe ok"));
    }
  }
}

TEST(RunLauncher, TheFirstWordAsksForTheSelfCheckOrTheUsage) {
  enum Asked { kRun, kCheck, kUsage };
  struct Case {
    const char* command_line;
    Asked asked;
  } const cases[] = {
      {"gamelauncher.exe -diagnose", kCheck},
      {"\"C:\\Games\\Gen Zero\\gamelauncher.exe\" -diagnose -quickstart", kCheck},
      {"gamelauncher.exe --diagnose", kCheck},
      {"gamelauncher.exe -Diagnose", kCheck},
      {"gamelauncher.exe --DIAGNOSE", kCheck},
      {"gamelauncher.exe   -diagnose", kCheck},
      {"gamelauncher.exe -help", kUsage},
      {"gamelauncher.exe --help", kUsage},
      {"gamelauncher.exe -Help -ExPack01", kUsage},
      {"gamelauncher.exe /?", kUsage},
      {"gamelauncher.exe ---diagnose", kRun},             // three dashes: an unknown word
      {"gamelauncher.exe diagnose", kRun},
      {"gamelauncher.exe /diagnose", kRun},
      {"gamelauncher.exe -diagnosed", kRun},
      {"gamelauncher.exe -quickstart -diagnose", kRun},   // an unknown word ends the options
      {"gamelauncher.exe -quickstart --help", kRun},
      {"gamelauncher.exe /??", kRun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    fixture::install_folder(c.command_line);
    fake::world().settings["DisableInetUpdate"] = "Yes";
    auto before = fake::world().files;
    int code = fixture::run_process();
    EXPECT_EQ(fake::world().processes.empty(), c.asked != kRun);
    EXPECT_EQ(fake::world().folder_entered_at, 0);
    std::string caption =
        fake::world().message_boxes.empty() ? "" : fake::world().message_boxes[0].caption;
    switch (c.asked) {
      case kRun:
        EXPECT_EQ(caption, "");
        break;
      case kCheck:
        ASSERT_EQ(fake::world().report_windows.size(), 1u);
        EXPECT_EQ(fake::world().report_windows[0].caption, kCheckCaption);
        EXPECT_EQ(fake::world().files, before);
        break;
      case kUsage:
        EXPECT_EQ(code, 0);
        EXPECT_EQ(caption, kUsageCaption);
        EXPECT_EQ(fake::world().message_boxes[0].text, kUsageText);
        EXPECT_EQ(fake::world().files, before);
        for (const auto& line : fake::world().log) EXPECT_NE(line.rfind("lock ", 0), 0u) << line;
        break;
    }
  }
}

}  // namespace
