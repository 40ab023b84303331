// Every rename back is one the launcher made, proven by the file's identity:
// whole runs on the test double.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "swap/journal.h"

namespace {

void prepare(const char* command_line) {
  fixture::install_folder(command_line);
  fake::world().settings["DisableInetUpdate"] = "Yes";
}

// A run, then a plain start: neither may take a file that was not the
// launcher's to move.
TEST(RestoreProof, APairWhoseFileIsMissingTakesNothingAway) {
  struct Case {
    const char* note;
    const char* command_line;
    std::vector<std::string> present;  // besides the install folder
  } const cases[] = {
      {"the host's archive at the pair's active name", "g -extrarename MyTerrain.big Terrain.big",
       {"Terrain.big"}},
      {"the game's own program", "g -extrarename mygame.exe generals.exe", {}},
      {"an archive of the base table", "g -extrarename MyWindow.big Window.big", {}},
      {"a pack's archive", "g -ExPack01 -extrarename mine.off QueltExpack01.quelt", {}},
  };
  for (const Case& c : cases) {
    for (bool renumbers : {false, true}) {
      SCOPED_TRACE(std::string(c.note) + (renumbers ? ", on a volume that renumbers" : ""));
      prepare(c.command_line);
      fake::world().volume_renumbers = renumbers;
      for (const auto& name : c.present) fake::world().files[name] = "the host's " + name;
      auto before = fake::world().files;
      EXPECT_EQ(fixture::run_process(), 2);
      ASSERT_EQ(fake::world().message_boxes.size(), 1u);
      EXPECT_EQ(fake::world().message_boxes[0].caption, "Expack0X");
      EXPECT_EQ(fake::world().files, before);
      fake::world().command_line = "gamelauncher.exe";
      EXPECT_EQ(fixture::run_process(), 0);
      EXPECT_EQ(fake::world().files, before);
    }
  }
}

// Pairs an earlier run left active (a file held past the retry) come first
// in the next run's journal, in their own order, and the whole chain goes
// with them: a pair that can only go back once a later one has (its file is
// still one step further on) is carried too.
TEST(RestoreProof, PairsLeftByAnEarlierRunKeepTheirOrder) {
  struct Case {
    const char* note;
    const char* first;   // its file held past the retry once the game has ended
    const char* held;
    const char* second;  // the hold ends after its first refusal
  } const cases[] = {
      {"the next run moves the same file on", "g -extrarename X.big Y.big", "Y.big",
       "gamelauncher.exe -extrarename Y.big W.big"},
      {"a chain the next plain start carries", "g -extrarename X.big Y.big -extrarename Y.big Z.big",
       "Z.big", "gamelauncher.exe"},
  };
  for (const Case& c : cases) {
    for (bool renumbers : {false, true}) {
      SCOPED_TRACE(std::string(c.note) + (renumbers ? ", on a volume that renumbers" : ""));
      prepare(c.first);
      fake::world().volume_renumbers = renumbers;
      fake::world().files["X.big"] = "the modder's X";
      auto before = fake::world().files;
      std::string held = c.held;
      fake::world().during_target = [held] {
        fake::world().held_open = {held};
        fake::world().held_renames_left = -1;
      };
      EXPECT_EQ(fixture::run_process(), kExitRestoreIncomplete);
      ASSERT_EQ(fake::world().files.count(held), 1u);
      fake::world().during_target = nullptr;
      fake::world().held_renames_left = 1;
      fake::world().command_line = c.second;
      EXPECT_EQ(fixture::run_process(), 0);
      EXPECT_EQ(fake::world().files, before);
    }
  }
}

// A chain whose middle name is the host's archive, its last file held past
// the retry: the host's archive must not take the name back before the
// chain's file has gone home, or that file could never go home.
// The same holds for the restore of the tables' pairs by their names: a
// file let go only after the repair at start has tried it still finds its
// name free.
TEST(RestoreProof, AHeldChainKeepsTheNameItWaitsFor) {
  for (bool let_go_during_repair : {false, true}) {
    SCOPED_TRACE(let_go_during_repair ? "let go after the repair's first try" : "let go before");
    prepare("g -extrarename mine.off window.BIG -extrarename window.BIG mine.on");
    fake::world().files["mine.off"] = "mine";
    auto before = fake::world().files;
    fake::world().during_target = [] {
      fake::world().held_open = {"mine.on"};
      fake::world().held_renames_left = -1;
    };
    EXPECT_EQ(fixture::run_process(), kExitRestoreIncomplete);
    EXPECT_EQ(fake::world().files.count(kJournalFile), 1u);
    fake::world().during_target = nullptr;
    if (let_go_during_repair) {
      fake::world().held_renames_left = 1;
    } else {
      fake::world().held_open.clear();
    }
    // A start that found the chain held may refuse to run; the next one
    // finds the folder whole.
    for (int start = 0; start < 2; ++start) {
      fake::world().command_line = "gamelauncher.exe";
      int code = fixture::run_process();
      if (!let_go_during_repair) {
        EXPECT_EQ(code, 0);
      }
    }
    EXPECT_EQ(fake::world().files, before);
  }
}

// A run whose pairs would bring a file the journal carries back to where
// it started (through a name another file of the journal waits for), and
// that never got to them: once the carried pair has put the file home, the
// pair that closes the circle has nothing to put back.
TEST(RestoreProof, AFileBackWhereTheJournalFoundItStaysThere) {
  prepare("g -extrarename mine.off Window.big");
  fake::world().files["mine.off"] = "mine";
  auto before = fake::world().files;
  // Run 1: Window.big is held when the game has ended, and still when run 2
  // starts, whose first pair it stops.
  fake::world().during_target = [] {
    fake::world().held_open = {"Window.big"};
    fake::world().held_renames_left = -1;
  };
  EXPECT_EQ(fixture::run_process(), kExitRestoreIncomplete);
  fake::world().during_target = nullptr;
  fake::world().command_line = "g -extrarename Window.big.generals mine.off";
  EXPECT_EQ(fixture::run_process(), 2);
  // Let go: two plain starts.
  fake::world().held_open.clear();
  for (int start = 0; start < 2; ++start) {
    fake::world().command_line = "gamelauncher.exe";
    EXPECT_EQ(fixture::run_process(), 0);
    EXPECT_EQ(fake::world().files, before);
  }
}

// The same file as far as the volume can tell: by its index where the
// volume keeps it, by its creation time where a rename renumbers it.
TEST(RestoreProof, AnotherFileAtTheActiveNameIsLeftAsItIs) {
  for (bool renumbers : {false, true}) {
    SCOPED_TRACE(renumbers ? "on a volume that renumbers" : "");
    prepare("g -extrarename mine.off mine.on");
    fake::world().volume_renumbers = renumbers;
    fake::world().files["mine.off"] = "mine";
    // While the game runs, the player's own copy replaces the archive.
    fake::world().during_target = [] {
      fake::world().files.erase("mine.on");
      fake::put_new_file("mine.on", "the player's");
    };
    EXPECT_EQ(fixture::run_process(), 0);
    EXPECT_EQ(fake::world().files["mine.on"], "the player's");
    EXPECT_EQ(fake::world().files.count("mine.off"), 0u);
    // Everything else went back, and nothing waits.
    EXPECT_EQ(fake::world().files.count("Window.big"), 1u);
    EXPECT_EQ(fake::world().files.count(kJournalFile), 0u);
  }
}

// A name that reaches outside the game folder is refused before anything
// is renamed, with the word named.
TEST(RestoreProof, NamesOutsideTheFolderAreRefused) {
  struct Case {
    const char* word;
    bool refused;
  } const cases[] = {
      {"..\\outside.txt", true},
      {"C:\\outside.txt", true},
      {"\\outside.txt", true},
      {"Data\\..\\..\\outside.txt", true},
      {"Data\\.\\x", true},
      {"...\\x", true},
      {"a|b", true},
      {"a?b", true},
      {"a*b", true},
      {"a<b", true},
      {"a\"b", true},
      {"a/b", true},
      {"a\x7f" "b", true},
      // Windows drops the dots and blanks a name ends in and reads a doubled
      // backslash as one: another spelling of a name the launcher compares
      // by its letters, so a held chain could lose the name it waits for.
      {"window.BIG.", true},
      {"Data\\\\mine.big", true},
      {"mine.on\\", true},
      {"Data\\mine.big", false},
      {"mine..big", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    for (bool first : {true, false}) {
      std::string line = std::string("gamelauncher.exe -extrarename ") +
                         (first ? c.word + std::string(" mine.on") : std::string("mine.off ") + c.word);
      prepare(line.c_str());
      fake::world().files["mine.off"] = "mine";
      auto before = fake::world().files;
      int code = fixture::run_process();
      if (!c.refused) {
        for (const auto& box : fake::world().message_boxes) EXPECT_NE(box.caption, "Launcher");
        continue;
      }
      EXPECT_EQ(code, 2);
      EXPECT_TRUE(fixture::renames().empty());
      ASSERT_EQ(fake::world().message_boxes.size(), 1u);
      EXPECT_EQ(fake::world().message_boxes[0].caption, "Launcher");
      EXPECT_NE(fake::world().message_boxes[0].text.find(std::string("\"") + c.word + "\""),
                std::string::npos)
          << fake::world().message_boxes[0].text;
      EXPECT_EQ(fake::world().files, before);
    }
  }
}

}  // namespace
