// Repaired files put in place through the journal: the old file kept as
// <name>.damaged, a kill at any step finished by the next start, and only
// the modification's own files in the game folder ever written.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "launch/run_plan.h"
#include "launch/run_sequence.h"
#include "swap/journal.h"
#include "swap/repair_moves.h"

namespace {

const std::string kOld = "content of QueltArt.Quelt";  // what install_folder puts there
const std::string kNew = "the repaired archive";
const std::string kPackNew = "the repaired pack archive";

RepairMove move_of(const char* name, const std::string& content) {
  RepairMove move = {name, {}};
  std::string hex = fake::digest_hex(content);
  for (int i = 0; i < 32; ++i) {
    move.sha256[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
  return move;
}

std::string repair_line(const std::string& name, const std::string& content) {
  return "repair " + fake::digest_hex(content) + " " + name + "\r\n";
}

// "missing", or the content of `name`.
std::string at(const std::string& name) {
  auto& files = fake::world().files;
  return files.count(name) ? files[name] : "missing";
}

// A journal whose -extrarename pair is still active: the next start would
// put mine.on back.
std::string journal_with_waiting_pair() {
  fixture::install_folder("gamelauncher.exe -extrarename mine.off mine.on");
  fake::world().files["mine.off"] = "mine";
  std::unique_ptr<RenamePlan> plan(new RenamePlan);
  plan_run(g_launch_request, plan.get());
  EXPECT_TRUE(write_journal(plan.get()));
  EXPECT_TRUE(plat_rename("mine.off", "mine.on"));
  return fake::world().files[kJournalFile];
}

struct Folder {
  bool old_there;       // the damaged file is there (else missing)
  bool older_damaged;   // a .damaged of an earlier repair is there
  bool earlier_journal; // a journal still waits for a pair

  std::string journal;  // the earlier journal's bytes

  // Two files to repair: QueltArt.Quelt as the row says, and a pack
  // archive that is missing.
  void make() {
    journal = earlier_journal ? journal_with_waiting_pair() : "";
    if (!earlier_journal) fixture::install_folder();
    auto& files = fake::world().files;
    if (!old_there) files.erase("QueltArt.Quelt");
    if (older_damaged) files["QueltArt.Quelt.damaged"] = "an older damaged archive";
    files.erase("QueltExpack01.quelt");
    files["QueltArt.Quelt.part"] = kNew;
    files["QueltExpack01.quelt.part"] = kPackNew;
    fake::world().file_ops = 0;
  }

  bool put() {
    RepairMove moves[] = {move_of("QueltArt.Quelt", kNew),
                          move_of("QueltExpack01.quelt", kPackNew)};
    return put_repairs_in_place(moves, 2);
  }

  // Both files new, the old one kept, no part, and the journal as it was;
  // after a start, which put its pair back, none.
  void expect_repaired(bool after_start = false) const {
    EXPECT_EQ(at("QueltArt.Quelt"), kNew);
    // A missing file has nothing to keep: an older .damaged stays.
    EXPECT_EQ(at("QueltArt.Quelt.damaged"), old_there       ? kOld
                                            : older_damaged ? "an older damaged archive"
                                                            : "missing");
    EXPECT_EQ(at("QueltExpack01.quelt"), kPackNew);
    EXPECT_EQ(at("QueltExpack01.quelt.damaged"), "missing");
    EXPECT_EQ(at("QueltArt.Quelt.part"), "missing");
    EXPECT_EQ(at("QueltExpack01.quelt.part"), "missing");
    EXPECT_EQ(at(kJournalFile), earlier_journal && !after_start ? journal : "missing");
    EXPECT_EQ(at(kJournalTempFile), "missing");
    if (after_start && earlier_journal) {
      EXPECT_EQ(at("mine.off"), "mine");
    }
  }
};

std::string describe(const Folder& f) {
  return std::string(f.old_there ? "damaged" : "missing") +
         (f.older_damaged ? ", an older .damaged" : "") +
         (f.earlier_journal ? ", a journal that waits" : "");
}

const Folder kFolders[] = {
    {true, false, false, ""}, {false, false, false, ""}, {true, true, false, ""},
    {false, true, false, ""}, {true, false, true, ""},   {false, true, true, ""},
};

TEST(RepairMoves, PutsEachPartInPlaceAndKeepsTheOldFile) {
  for (Folder folder : kFolders) {
    SCOPED_TRACE(describe(folder));
    folder.make();
    EXPECT_TRUE(folder.put());
    folder.expect_repaired();
  }
}

TEST(RepairMoves, AKillAtAnyStepIsFinishedByTheNextStart) {
  for (Folder folder : kFolders) {
    for (int kill_at = 0;; ++kill_at) {
      SCOPED_TRACE(describe(folder) + ", killed at file operation " + std::to_string(kill_at));
      folder.make();
      fake::world().kill_at_file_op = kill_at;
      bool killed = false;
      try {
        folder.put();
      } catch (const fake::Killed&) {
        killed = true;
      }
      fake::world().kill_at_file_op = -1;
      if (!killed) {
        folder.expect_repaired();
        break;
      }
      fake::process_ended();
      // The real name holds the old file or the whole new one, or nothing
      // while the new one waits whole in its part for a line that finishes it.
      std::string name = at("QueltArt.Quelt");
      bool between = name == "missing" && at("QueltArt.Quelt.part") == kNew &&
                     at(kJournalFile).find(repair_line("QueltArt.Quelt", kNew)) != std::string::npos;
      EXPECT_TRUE(name == (folder.old_there ? kOld : "missing") || name == kNew || between) << name;
      bool journal_written =
          at(kJournalFile).find(repair_line("QueltArt.Quelt", kNew)) != std::string::npos ||
          name == kNew;
      repair_from_journal();
      if (journal_written) {
        folder.expect_repaired(true);
      } else {
        // Cut off before the journal listed it: nothing moved, the parts
        // wait whole for the next repair to check them.
        EXPECT_EQ(at("QueltArt.Quelt"), folder.old_there ? kOld : "missing");
        EXPECT_EQ(at("QueltArt.Quelt.part"), kNew);
        EXPECT_EQ(at("QueltExpack01.quelt.part"), kPackNew);
        EXPECT_EQ(at(kJournalFile), "missing");
      }
    }
  }
}

TEST(RepairMoves, AFileThatCannotMoveKeepsItsOldFile) {
  Folder folder = {true, false, false, ""};
  folder.make();
  // Another program holds the part open: it cannot be renamed.
  fake::world().open_files.insert("QueltArt.Quelt.part");
  EXPECT_FALSE(folder.put());
  EXPECT_EQ(at("QueltArt.Quelt"), kOld);
  EXPECT_EQ(at("QueltArt.Quelt.damaged"), "missing");
  EXPECT_EQ(at("QueltExpack01.quelt"), kPackNew);
  EXPECT_EQ(at(kJournalFile), "missing");
}

TEST(RepairMoves, RefusesEveryNameThatIsNotTheModificationsOwn) {
  for (const char* name : {"Window.big", "..\\QueltArt.Quelt", "C:\\QueltArt.Quelt",
                           "gamelauncher.exe", "generals.exe", "Data\\scripts", ""}) {
    SCOPED_TRACE(name);
    fixture::install_folder();
    std::string part = std::string(name) + ".part";
    fake::world().files[part] = kNew;
    RepairMove moves[] = {move_of("QueltArt.Quelt", kNew), move_of(name, kNew)};
    fake::world().files["QueltArt.Quelt.part"] = kNew;
    auto before = fake::world().files;
    EXPECT_FALSE(put_repairs_in_place(moves, 2));
    EXPECT_EQ(fake::world().files, before);
  }
}

TEST(RepairMoves, TheNextStartFinishesOnlyWhatALineVouchesFor) {
  const std::string kHeader = "# launcher.journal, format 2\r\n";
  struct Case {
    const char* what;
    std::string line;
    const char* part_name;  // where the part lies
    std::string part;       // its content
    bool moved;             // QueltArt.Quelt holds the part afterwards
    bool kept;              // the journal stays for a person to read, without a line it finished
  };
  const Case cases[] = {
      {"a line and its part", repair_line("QueltArt.Quelt", kNew), "QueltArt.Quelt.part", kNew,
       true, false},
      {"in any letter case", repair_line("queltart.quelt", kNew), "QueltArt.Quelt.part", kNew,
       true, false},
      {"a part of other bytes", repair_line("QueltArt.Quelt", kNew), "QueltArt.Quelt.part",
       "other bytes", false, false},
      {"no part", repair_line("QueltArt.Quelt", kNew), "elsewhere.part", kNew, false, false},
      {"a host file", repair_line("Window.big", kNew), "Window.big.part", kNew, false, true},
      {"a name above the folder", repair_line("..\\QueltArt.Quelt", kNew),
       "..\\QueltArt.Quelt.part", kNew, false, true},
      {"a drive", repair_line("C:\\QueltArt.Quelt", kNew), "C:\\QueltArt.Quelt.part", kNew, false,
       true},
      {"the launcher's own program", repair_line("gamelauncher.exe", kNew),
       "gamelauncher.exe.part", kNew, false, true},
      {"a hash that is no hash", "repair " + std::string(64, 'g') + " QueltArt.Quelt\r\n",
       "QueltArt.Quelt.part", kNew, false, true},
      {"upper-case hex", "repair " + fake::digest_hex(kNew).substr(0, 63) + "G QueltArt.Quelt\r\n",
       "QueltArt.Quelt.part", kNew, false, true},
      {"no name", "repair " + fake::digest_hex(kNew) + " \r\n", "QueltArt.Quelt.part", kNew,
       false, true},
      {"beside a line a person must read", "junk\r\n" + repair_line("QueltArt.Quelt", kNew),
       "QueltArt.Quelt.part", kNew, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::install_folder();
    fake::world().files["gamelauncher.exe"] = "the launcher";
    fake::world().files[c.part_name] = c.part;
    fake::world().files[kJournalFile] = kHeader + c.line;
    auto before = fake::world().files;
    repair_from_journal();
    auto& files = fake::world().files;
    if (c.moved) {
      EXPECT_EQ(at("QueltArt.Quelt"), c.part);
      EXPECT_EQ(at("QueltArt.Quelt.damaged"), kOld);
      EXPECT_EQ(at(c.part_name), "missing");
    } else {
      // Nothing but the journal changed.
      before.erase(kJournalFile);
      auto after = files;
      after.erase(kJournalFile);
      EXPECT_EQ(after, before);
    }
    std::string left = c.line.substr(0, c.moved ? c.line.find("repair ") : std::string::npos);
    EXPECT_EQ(at(kJournalFile), c.kept ? kHeader + left : "missing");
  }
}

TEST(RepairMoves, AJournalOfThisReleaseTakesARepairLineForNoSkippedLine) {
  std::string journal = journal_with_waiting_pair();
  std::unique_ptr<RenamePlan> pairs(new RenamePlan);
  clear_plan(pairs.get());
  unsigned count = parse_journal(journal.data(), static_cast<unsigned>(journal.size()), pairs.get()).bytes;
  count = pairs->count;
  fake::world().files[kJournalFile] = journal + repair_line("QueltArt.Quelt", kNew);
  const std::string& text = fake::world().files[kJournalFile];
  clear_plan(pairs.get());
  JournalReading reading = parse_journal(text.data(), static_cast<unsigned>(text.size()), pairs.get());
  EXPECT_EQ(reading.skipped, 0u);
  EXPECT_EQ(reading.repairs, 1u);
  EXPECT_EQ(pairs->count, count);
  // The activation's journal, written while a line is still there, keeps
  // the waiting pair and no copy of the journal as a bad one.
  std::unique_ptr<RenamePlan> plan(new RenamePlan);
  plan_run(g_launch_request, plan.get());
  EXPECT_TRUE(write_journal(plan.get()));
  EXPECT_EQ(at(kJournalBadFile), "missing");
  EXPECT_EQ(plan->carried, 1u);
  EXPECT_EQ(fake::world().files[kJournalFile].find("repair "), std::string::npos);
}

TEST(RepairMoves, ARunAfterAKilledRepairFinishesItAndRunsAsAlways) {
  fixture::install_folder();
  fake::world().files["QueltArt.Quelt.part"] = kNew;
  fake::world().files.erase("QueltArt.Quelt");
  fake::world().files[kJournalFile] =
      "# launcher.journal, format 2\r\n" + repair_line("QueltArt.Quelt", kNew);
  EXPECT_EQ(fixture::run_process(), 0);
  EXPECT_EQ(at("QueltArt.Quelt"), kNew);
  EXPECT_EQ(at("QueltArt.Quelt.part"), "missing");
  EXPECT_EQ(at(kJournalFile), "missing");
  EXPECT_EQ(at(kJournalBadFile), "missing");
}

}  // namespace
