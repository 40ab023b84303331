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

Names parse(const std::string& text) {
  std::unique_ptr<RenamePlan> p(new RenamePlan);
  clear_plan(p.get());
  parse_journal(text.data(), static_cast<unsigned>(text.size()), p.get());
  return pairs_of(*p);
}

TEST(Journal, WritesThePlanAsTextAndReadsItBack) {
  fixture::install_folder("g -ExPack01 -extrarename ..\\mine.off C:\\mine.on");
  fake::world().settings["HouseColors"] = "No";
  std::unique_ptr<RenamePlan> p(new RenamePlan);
  plan_run(g_launch_request, p.get());
  ASSERT_TRUE(write_journal(*p));
  const std::string& text = fake::world().files[kJournalFile];
  EXPECT_EQ(fake::world().files.count(kJournalTempFile), 0u);
  EXPECT_NE(text.find("\r\nWindow.big > Window.big.generals\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n..\\mine.off > C:\\mine.on\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(0, 2), "# ");
  EXPECT_EQ(parse(text), pairs_of(*p));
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
  struct Case {
    const char* note;
    std::string text;
    Names pairs;
  } const cases[] = {
      {"comments and blank lines", "# a > b\r\n\r\nx > y\r\n", {"x > y"}},
      {"last line without its end", "x > y\r\nu > v", {"x > y", "u > v"}},
      {"LF alone ends a line too", "x > y\nu > v\n", {"x > y", "u > v"}},
      {"no separator", "x y\r\nx>y\r\nx >y\r\nu > v\r\n", {"u > v"}},
      {"empty names", " > y\r\nx > \r\n > \r\n", {}},
      {"a second separator", "x > y > z\r\n", {}},
      {"NUL and control bytes", std::string("x\0 > y\r\nx > \x01y\r\nu > v\r\n", 22), {"u > v"}},
      {"binary junk", std::string("\xff\xfe\x00\x10 >\r\n\x80 > \x81\r\n", 13), {"\x80 > \x81"}},
      {"511 bytes fit, 512 do not",
       std::string(511, 'n') + " > y\r\n" + long_name + " > y\r\nx > " + long_name + "\r\n",
       {std::string(511, 'n') + " > y"}},
      {"spaces inside names", "Quelt Brazilian.quelt > Quelt Brazilian.big\r\n",
       {"Quelt Brazilian.quelt > Quelt Brazilian.big"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(parse(c.text), c.pairs);
  }
}

TEST(Journal, RepairPutsBackWhatItListsAndSettles) {
  struct Case {
    const char* note;
    std::string journal;
    std::vector<std::string> held;  // held open for good
    bool journal_kept;
  } const cases[] = {
      {"every pair back", "Window.big > Window.big.generals\r\nmine.off > mine.on\r\n", {}, false},
      {"a held archive keeps the journal", "Window.big > Window.big.generals\r\nmine.off > mine.on\r\n",
       {"mine.on"}, true},
      {"unreadable journal: nothing renamed, removed", std::string("\0\0\xff junk\r\n", 10), {},
       false},
      {"both names taken: nothing overwritten, removed", "Maps.big > mine.on\r\n", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    fixture::install_folder();
    auto inactive = fake::world().files;
    fake::world().files.erase("Window.big");
    fake::world().files["Window.big.generals"] = "content of Window.big";
    fake::world().files["mine.on"] = "mine";
    fake::world().files[kJournalFile] = c.journal;
    fake::world().held_open = c.held;
    repair_from_journal();
    EXPECT_EQ(fake::world().files.count(kJournalFile), c.journal_kept ? 1u : 0u);
    EXPECT_EQ(fake::world().files["Maps.big"], "content of Maps.big");
    bool listed = c.journal.find("Window.big.generals") != std::string::npos;
    EXPECT_EQ(fake::world().files.count("Window.big"), listed ? 1u : 0u);
    bool mine_back = c.journal.find("mine.off") != std::string::npos && c.held.empty();
    EXPECT_EQ(fake::world().files.count("mine.off"), mine_back ? 1u : 0u);
  }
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
