#include <stdio.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "launch/run_plan.h"
#include "launch/run_sequence.h"
#include "swap/journal.h"
#include "swap/mod_files.h"

namespace {

using Names = std::vector<std::string>;

Names pairs_of(const RenamePlan& p) {
  Names result;
  for (unsigned i = 0; i < p.count; ++i) {
    result.push_back(std::string(inactive_name(p, i)) + " > " + active_name(p, i));
  }
  return result;
}

TEST(Journal, WritesThePlanWithItsFilesAndReadsItBack) {
  fixture::install_folder("g -ExPack01 -extrarename mine.off mine.on -extrarename gone.off gone.on");
  fake::world().files["mine.off"] = "mine";
  fake::world().settings["HouseColors"] = "No";
  std::unique_ptr<RenamePlan> p(new RenamePlan);
  plan_run(g_launch_request, p.get());
  ASSERT_TRUE(write_journal(p.get()));
  const std::string& text = fake::world().files[kJournalFile];
  EXPECT_EQ(fake::world().files.count(kJournalTempFile), 0u);
  EXPECT_EQ(text.substr(0, 28), "# launcher.journal, format 2");
  // Each pair names the file it will move, or that there is none.
  FileIdentity window;
  ASSERT_TRUE(plat_file_identity("Window.big", &window));
  char line[200];
  snprintf(line, sizeof line, "\r\nWindow.big > Window.big.generals > file 05EED1D5:%016llX%016llX:%016llX index\r\n",
           0ull, static_cast<unsigned long long>(window.index_low),
           static_cast<unsigned long long>(window.created));
  EXPECT_NE(text.find(line), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nmine.off > mine.on > file "), std::string::npos);
  EXPECT_NE(text.find("\r\ngone.off > gone.on > none\r\n"), std::string::npos);
  std::unique_ptr<RenamePlan> back(new RenamePlan);
  clear_plan(back.get());
  JournalReading reading = parse_journal(text.data(), static_cast<unsigned>(text.size()), back.get());
  EXPECT_TRUE(reading.proven);
  EXPECT_EQ(reading.skipped, 0u);
  ASSERT_EQ(pairs_of(*back), pairs_of(*p));
  for (unsigned i = 0; i < p->count; ++i) {
    SCOPED_TRACE(pairs_of(*p)[i]);
    EXPECT_EQ(back->pairs[i].proof, p->pairs[i].proof);
    if (p->pairs[i].proof == kProofFile) {
      EXPECT_TRUE(same_file(back->pairs[i].identity, p->pairs[i].identity));
    }
  }
  // Written under the temporary name, flushed, then moved into place.
  Names steps;
  for (const auto& line : fake::world().log) {
    if (line.find("launcher.journal") != std::string::npos || line == "close file") {
      steps.push_back(line.substr(0, line.find(' ')));
    }
  }
  EXPECT_EQ(steps, (Names{"create", "write", "flush", "close", "replace"}));
}

TEST(Journal, ReadsOnlyWhatItCanParse) {
  const std::string long_name(512, 'n');
  const std::string v2 = "# launcher.journal, format 2\r\n";
  const std::string proof = " > file 0000ABCD:000000000000000000000000000000FF:01DA000000000001 index";
  struct Case {
    const char* note;
    std::string text;
    Names pairs;
    unsigned skipped;
  } const cases[] = {
      {"comments and blank lines", "# a > b\r\n\r\nx > y\r\n", {"x > y"}, 0},
      {"last line without its end", "x > y\r\nu > v", {"x > y", "u > v"}, 0},
      {"LF alone ends a line too", "x > y\nu > v\n", {"x > y", "u > v"}, 0},
      {"no separator", "x y\r\nx>y\r\nx >y\r\nu > v\r\n", {"u > v"}, 3},
      {"empty names", " > y\r\nx > \r\n > \r\n", {}, 3},
      {"a second separator in an older journal", "x > y > z\r\n", {}, 1},
      {"NUL and control bytes", std::string("x\0 > y\r\nx > \x01y\r\nu > v\r\n", 22), {"u > v"}, 2},
      {"binary junk", std::string("\xff\xfe\x00\x10 >\r\n\x80 > \x81\r\n", 13), {"\x80 > \x81"}, 1},
      {"511 bytes fit, 512 do not",
       std::string(511, 'n') + " > y\r\n" + long_name + " > y\r\nx > " + long_name + "\r\n",
       {std::string(511, 'n') + " > y"}, 2},
      {"spaces inside names", "Quelt Brazilian.quelt > Quelt Brazilian.big\r\n",
       {"Quelt Brazilian.quelt > Quelt Brazilian.big"}, 0},
      // Whatever wrote it, a journal never renames outside the game folder.
      {"names outside the folder",
       "..\\x > y\r\nx > C:\\y\r\n\\x > y\r\nData\\..\\..\\x > y\r\nx > y|z\r\nData\\x > y\r\n"
       "x. > y\r\nx > y \r\nData\\\\x > y\r\n",
       {"Data\\x > y"}, 8},
      {"this release: a proof on every line", v2 + "x > y" + proof + "\r\nu > v > none\r\n",
       {"x > y", "u > v"}, 0},
      {"this release: a line without its proof renames nothing", v2 + "generals.bak > generals.exe\r\n",
       {}, 1},
      {"this release: a broken proof", v2 + "x > y > file 12:34 index\r\nx > y" + proof + "x\r\n",
       {}, 2},
      {"this release: names outside the folder", v2 + "..\\x > y" + proof + "\r\n", {}, 1},
      // A repair line never holds a '>': this is a pair like any other.
      {"a pair whose first name begins with \"repair \"",
       v2 + "repair notes.big > repair notes.off" + proof + "\r\n",
       {"repair notes.big > repair notes.off"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::unique_ptr<RenamePlan> p(new RenamePlan);
    clear_plan(p.get());
    JournalReading reading = parse_journal(c.text.data(), static_cast<unsigned>(c.text.size()), p.get());
    EXPECT_EQ(pairs_of(*p), c.pairs);
    EXPECT_EQ(reading.skipped, c.skipped);
  }
}

TEST(Journal, RepairPutsBackOnlyTheFilesItMoved) {
  // The journal a run wrote before renaming Window.big and mine.off; the
  // folder as a kill left it, then changed as each case says.
  struct Case {
    const char* note;
    std::function<void()> change;  // after the kill, before the start
    Names expected_back;           // the names whose files went back
    bool journal_kept;
  } const cases[] = {
      {"every pair back", [] {}, {"Window.big", "mine.off"}, false},
      {"a held archive keeps the journal", [] { fake::world().held_open = {"mine.on"}; },
       {"Window.big"}, true},
      // A copy of the player's put there since: not the launcher's file.
      {"another file at the active name stays", [] { fake::put_new_file("mine.on", "the player's"); },
       {"Window.big"}, false},
      {"both names taken: nothing overwritten", [] { fake::world().files["mine.off"] = "new"; },
       {"Window.big"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    fixture::install_folder("g -extrarename mine.off mine.on");
    fake::world().files["mine.off"] = "mine";
    std::unique_ptr<RenamePlan> p(new RenamePlan);
    plan_run(g_launch_request, p.get());
    ASSERT_TRUE(write_journal(p.get()));
    ASSERT_TRUE(plat_rename("Window.big", "Window.big.generals"));
    ASSERT_TRUE(plat_rename("mine.off", "mine.on"));
    c.change();
    auto active = fake::world().files;
    repair_from_journal();
    EXPECT_EQ(fake::world().files.count(kJournalFile), c.journal_kept ? 1u : 0u);
    for (const char* name : {"Window.big", "mine.off"}) {
      bool back = std::find(c.expected_back.begin(), c.expected_back.end(), name) != c.expected_back.end();
      if (back) {
        EXPECT_EQ(fake::world().files[name],
                  std::string(name) == "mine.off" ? "mine" : "content of Window.big");
      }
    }
    if (c.expected_back.size() == 1) {
      EXPECT_EQ(fake::world().files["mine.on"], active["mine.on"]);
    }
  }
}

// A journal left by anything, or written by hand, never takes a file away:
// the pair without its proof, or naming another file, renames nothing, and
// the journal stays for a person to read.
TEST(Journal, AJournalNeverRenamesAFileItCannotProve) {
  struct Case {
    const char* note;
    std::string journal;
    bool kept;
  } const cases[] = {
      {"this release's line without a proof",
       "# launcher.journal, format 2\r\ngenerals.bak > generals.exe\r\n", true},
      {"this release's line with another file's proof",
       "# launcher.journal, format 2\r\ngenerals.bak > generals.exe > file 05EED1D5:"
       "0000000000000000000000000000FFFF:01DA00000000FFFF index\r\n", false},
      {"junk", std::string("\0\0\xff junk\r\n", 10), true},
      {"an older journal's line naming a file outside the folder", "..\\generals.bak > generals.exe\r\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    fixture::install_folder();
    auto before = fake::world().files;
    fake::world().files[kJournalFile] = c.journal;
    repair_from_journal();
    EXPECT_EQ(fake::world().files.count("generals.exe"), 1u);
    EXPECT_TRUE(fixture::renames().empty());
    EXPECT_EQ(fake::world().files.count(kJournalFile), c.kept ? 1u : 0u);
    // The next run keeps it as launcher.journal.bad when it writes its own.
    if (!c.kept) continue;
    fake::world().settings["DisableInetUpdate"] = "Yes";
    EXPECT_EQ(fixture::run_process(), 0);
    EXPECT_EQ(fake::world().files[kJournalBadFile], c.journal);
    fake::world().files.erase(kJournalBadFile);
    EXPECT_EQ(fake::world().files, before);
  }
}

// An older release's journal: its pairs are put back by their names, as that
// release did, and it stays until nothing in it waits.
TEST(Journal, AnOlderJournalIsStillRepaired) {
  fixture::install_folder();
  auto before = fake::world().files;
  fake::world().files[kJournalFile] =
      "# launcher.journal: the files this launcher renamed\r\n"
      "Window.big > Window.big.generals\r\nQueltArt.Quelt > QueltArt.big\r\n";
  ASSERT_TRUE(plat_rename("Window.big", "Window.big.generals"));
  ASSERT_TRUE(plat_rename("QueltArt.Quelt", "QueltArt.big"));
  fake::world().held_open = {"QueltArt.big"};
  repair_from_journal();
  EXPECT_EQ(fake::world().files.count("Window.big"), 1u);
  EXPECT_EQ(fake::world().files.count(kJournalFile), 1u);
  fake::world().held_open.clear();
  repair_from_journal();
  fake::world().files.erase(kJournalFile);
  EXPECT_EQ(fake::world().files, before);
}

// A run cut off at each of its file operations in turn (every write, flush
// and rename of the journal, every rename of the activation and of the
// restore), then a plain start: the folder must end as it was.
TEST(Journal, KilledAtEveryFileOperationThenAPlainStart) {
  struct Case {
    const char* note;
    const char* command_line;
    fake::Settings settings;
    int code;  // of the run when it is not cut off
  } const cases[] = {
      {"packs, an extra pair, textures", "g -ExPack01 -ExPack02 -extrarename mine.off mine.on",
       {{"DisableInetUpdate", "Yes"}, {"Swastika", "Yes"}, {"HouseColors", "No"}}, 0},
      {"plain run", "g", {{"DisableInetUpdate", "Yes"}}, 0},
      // The journal lists the extra pair, which never ran: Window.big was
      // gone when its turn came. The repair must not give MyWindow.big the
      // host's name.
      {"a pair typed the wrong way round, a failed activation",
       "g -extrarename Window.big MyWindow.big", {{"DisableInetUpdate", "Yes"}}, 2},
  };
  for (const Case& c : cases) {
    bool ran_to_the_end = false;
    for (int n = 0; !ran_to_the_end; ++n) {
      SCOPED_TRACE(std::string(c.note) + ", cut off at file operation " + std::to_string(n));
      ASSERT_LT(n, 200);
      fixture::install_folder(c.command_line);
      fake::world().files["mine.off"] = "mine";
      fake::world().files["MyWindow.big"] = "the modder's window archive";
      fake::world().settings = c.settings;
      auto before = fake::world().files;
      fake::world().kill_at_file_op = n;
      try {
        EXPECT_EQ(fixture::run_process(), c.code);
        ran_to_the_end = true;
      } catch (const fake::Killed&) {
        fake::process_ended();
      }
      // The plain start: no options, launcher.ini with defaults only.
      fake::world().kill_at_file_op = -1;
      fake::world().command_line = "gamelauncher.exe";
      fake::world().settings = {};
      EXPECT_EQ(fixture::run_process(), 0);
      EXPECT_EQ(fake::world().files, before);
    }
  }
}

}  // namespace
