/*
 * Tests of the rename plan that switches mod archives in, and of the walks that apply and undo it,
 * all run against the fake platform double. Each test builds a fake install folder with
 * fixture::install_folder, changes the fake world's files, settings or registry, then builds the
 * plan through plan(). activate_plan renames pairs in plan order and reports how many succeeded,
 * while restore_plan and restore_after_run put them back last first. The assertions compare the
 * rename log from renames() with expected lines, and the file map with a copy taken before
 * activation.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "launch/run_plan.h"
#include "swap/mod_files.h"

namespace {

using fixture::renames;
using Names = std::vector<std::string>;

// The renames a strict activation of "g -ExPack01 -extrarename a b" logs with Swastika and
// HouseColors switched on and English installed: nine base pairs, the pack's two, the extra pair,
// the scripts folder, the language archive, the flag, then three houses. Tests with other options
// rely only on its first base rows, which every plan shares.
const Names kActivation = {
    "Window.big > Window.big.generals",
    "Maps.big > Maps.big.generals",
    "INI.big > INI.big.generals",
    "English.big > English.big.generals",
    "QueltArt.Quelt > QueltArt.big",
    "QueltAudio.Quelt > QueltAudio.big",
    "QueltINI.Quelt > QueltINI.Big",
    "QueltMaps.Quelt > QueltMaps.Big",
    "QueltWindow.Quelt > QueltWindow.big",
    "QueltExpack01.quelt > QueltExpack01.big",
    "QueltExpack01_Art.Quelt > QueltExpack01_Art.big",
    "a > b",
    "Data\\scripts > Data\\genscripts",
    "QueltEnglish.quelt > QueltEnglish.big",
    "Art\\Textures\\SMGERMANFLAG > Art\\Textures\\SMGERMANFLAG.dds",
    "Art\\Textures\\AHOUSE > Art\\Textures\\AHOUSE.dds",
    "Art\\Textures\\GHOUSE > Art\\Textures\\GHOUSE.dds",
    "Art\\Textures\\RHOUSE > Art\\Textures\\RHOUSE.dds",
};

// The renames that undo `pairs`: each one back, the last first.
Names undone(const Names& pairs) {
  Names result;
  for (auto line = pairs.rbegin(); line != pairs.rend(); ++line) {
    // Splits at the first " > ", so "a > b" gives arrow 1 and becomes "b > a".
    size_t arrow = line->find(" > ");
    result.push_back(line->substr(arrow + 3) + " > " + line->substr(0, arrow));
  }
  return result;
}

// The plan of the fake world's command line, settings and registry.
const RenamePlan& plan() {
  // Allocated once and reused; every call runs plan_run over it again, so a reference from an
  // earlier call sees the latest plan.
  static std::unique_ptr<RenamePlan> plan(new RenamePlan);
  plan_run(g_launch_request, plan.get());
  return *plan;
}

// The plan as "inactive > active" lines, with a mark for the pairs whose
// failure stops a strict walk.
Names describe(const RenamePlan& p) {
  Names result;
  for (unsigned i = 0; i < p.count; ++i) {
    std::string line = std::string(inactive_name(p, i)) + " > " + active_name(p, i);
    // With no readable language, the language pair's names are empty and would print as " > ", so
    // the row is shown by its role instead.
    if (p.pairs[i].role == kLanguageUnknown) line = "<no language>";
    // Pairs whose failure does not stop a strict walk: the expected lists mark the scripts folder
    // and the textures this way.
    if (!stops_strict_walk(p.pairs[i].role)) line += " (lenient)";
    result.push_back(line);
  }
  return result;
}

TEST(ActivationPlan, FollowsOptionsSettingsAndRegistry) {
  const Names base = {
      "Window.big > Window.big.generals", "Maps.big > Maps.big.generals",
      "INI.big > INI.big.generals", "English.big > English.big.generals",
      "QueltArt.Quelt > QueltArt.big", "QueltAudio.Quelt > QueltAudio.big",
      "QueltINI.Quelt > QueltINI.Big", "QueltMaps.Quelt > QueltMaps.Big",
      "QueltWindow.Quelt > QueltWindow.big"};
  const std::string scripts = "Data\\scripts > Data\\genscripts (lenient)";
  const std::string flag = "Art\\Textures\\SMGERMANFLAG > Art\\Textures\\SMGERMANFLAG.dds (lenient)";
  const Names houses = {"Art\\Textures\\AHOUSE > Art\\Textures\\AHOUSE.dds (lenient)",
                        "Art\\Textures\\GHOUSE > Art\\Textures\\GHOUSE.dds (lenient)",
                        "Art\\Textures\\RHOUSE > Art\\Textures\\RHOUSE.dds (lenient)"};
  const Names pack2 = {"QueltExpack02.quelt > QueltExpack02.big",
                       "QueltExpack02_Art.Quelt > QueltExpack02_Art.big"};
  // Concatenates the groups in order, since the expected plans are built from the same pieces in
  // varying orders.
  auto join = [](std::initializer_list<Names> parts) {
    Names all;
    for (const Names& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Case {
    const char* note;
    const char* command_line;
    const char* swastika;      // nullptr: key missing
    const char* house_colors;
    const char* language;      // nullptr: value missing
    Names expected;
  } const cases[] = {
      {"plain run, defaults", "g", nullptr, nullptr, "English",
       join({base, {scripts, "QueltEnglish.quelt > QueltEnglish.big"}})},
      {"pack, extra pair, both textures", "g -ExPack02 -extrarename mine.off mine.on", "Yes", "no",
       "German",
       join({base, pack2, {"mine.off > mine.on", scripts, "QueltGerman.quelt > QueltGerman.big", flag},
             houses})},
      {"options keep their order", "g -extrarename x y -ExPack02", "YES", "Yes", "English",
       join({base, {"x > y"}, pack2, {scripts, "QueltEnglish.quelt > QueltEnglish.big", flag}})},
      {"extra rename without its active name", "g -extrarename a", nullptr, nullptr, "English",
       join({base, {"a > ", scripts, "QueltEnglish.quelt > QueltEnglish.big"}})},
      {"no language: the walk ends before the textures", "g -ExPack02", "Yes", "No", nullptr,
       join({base, pack2, {scripts, "<no language>"}})},
      {"a word the launcher does not know ends the options", "g -foo -ExPack02", nullptr, "No",
       "English", join({base, {scripts, "QueltEnglish.quelt > QueltEnglish.big"}, houses})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.note) + ": " + c.command_line);
    fixture::install_folder(c.command_line);
    // A null setting leaves the key unset, so the plan takes its defaults: no flag and no houses.
    if (c.swastika) fake::world().settings["Swastika"] = c.swastika;
    if (c.house_colors) fake::world().settings["HouseColors"] = c.house_colors;
    if (c.language) {
      fake::set_language(c.language);
    } else {
      // Clearing the registry removes the language, and the plan then ends at the unknown-language
      // row.
      fake::world().registry.clear();
    }
    EXPECT_EQ(describe(plan()), c.expected);
  }
}

// Activation then restore, with every optional step switched on.
TEST(SwitchModFiles, ActivatesInPlanOrderAndRestoresInReverse) {
  fixture::install_folder("g -ExPack01 -extrarename a b");
  fake::world().files["a"] = "extra";
  fake::world().settings["Swastika"] = "yes";
  fake::world().settings["HouseColors"] = "NO";
  auto before = fake::world().files;
  const RenamePlan& p = plan();

  unsigned renamed = 0;
  // Strict and with every file present, the walk renames each pair, so the count equals the plan's
  // size.
  EXPECT_EQ(activate_plan(p, kStrict, &renamed), kSwapDone);
  EXPECT_EQ(renamed, p.count);
  EXPECT_EQ(renames(), kActivation);

  // Clearing the log makes renames() show only the restore's own renames.
  fake::world().log.clear();
  EXPECT_TRUE(restore_plan(p, p.count));
  EXPECT_EQ(renames(), undone(kActivation));
  EXPECT_EQ(fake::world().files, before);
}

TEST(SwitchModFiles, StrictStopsAtTheFirstFailedCountedRename) {
  fixture::install_folder("g -ExPack02");
  // QueltAudio.Quelt is the sixth pair, so five renames succeed and the sixth is logged as failed;
  // the first six rows of kActivation match this plan because "-ExPack02" only adds rows after the
  // base.
  fake::world().files.erase("QueltAudio.Quelt");
  auto before = fake::world().files;
  unsigned renamed = 0;
  EXPECT_EQ(activate_plan(plan(), kStrict, &renamed), kSwapFailed);
  EXPECT_EQ(renamed, 5u);
  Names expected(kActivation.begin(), kActivation.begin() + 6);
  expected.back() += " failed";
  EXPECT_EQ(renames(), expected);
  // The caller's lenient restore puts the first five back.
  EXPECT_TRUE(restore_plan(plan(), plan().count));
  EXPECT_EQ(fake::world().files, before);
}

TEST(SwitchModFiles, LenientGoesOnPastFailures) {
  fixture::install_folder();
  // Lenient walks go past both missing archives: QueltWindow.Quelt, the ninth pair, and the
  // language archive further on are still renamed.
  fake::world().files.erase("Window.big");
  fake::world().files.erase("QueltINI.Quelt");
  unsigned renamed = 0;
  EXPECT_EQ(activate_plan(plan(), kLenient, &renamed), kSwapDone);
  EXPECT_EQ(fake::world().files.count("QueltWindow.big"), 1u);
  EXPECT_EQ(fake::world().files.count("QueltEnglish.big"), 1u);
}

TEST(SwitchModFiles, LenientRestoreRepairsAHalfActiveFolderAndLeavesAnInactiveOne) {
  fixture::install_folder("g -ExPack01");
  auto inactive = fake::world().files;
  // On a folder that was never activated, the restore finds nothing to put back and leaves each
  // file where it is.
  EXPECT_TRUE(restore_plan(plan(), plan().count));
  EXPECT_EQ(fake::world().files, inactive);
  // A run killed after its fifth rename.
  for (int i = 0; i < 5; ++i) {
    std::string line = kActivation[i];
    size_t arrow = line.find(" > ");
    // Performs the first five renames directly, as a run killed after them would have left the
    // folder.
    ASSERT_TRUE(plat_rename(line.substr(0, arrow).c_str(), line.substr(arrow + 3).c_str()));
  }
  EXPECT_TRUE(restore_plan(plan(), plan().count));
  EXPECT_EQ(fake::world().files, inactive);
}

TEST(SwitchModFiles, WithoutALanguageEveryWalkStopsBeforeTheTextures) {
  struct Case {
    const char* note;
    bool key;
    bool value;
    std::string language;
  } const cases[] = {
      {"key missing", false, true, "English"},
      {"value missing", true, false, "English"},
      {"501 characters", true, true, std::string(501, 'L')},
      {"600 characters", true, true, std::string(600, 'L')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    fixture::install_folder();
    fake::world().settings["Swastika"] = "Yes";
    fake::world().settings["HouseColors"] = "No";
    fake::set_language(c.language);
    // A key without the value keeps another value; no key keeps none.
    if (!c.value) fake::world().registry[0].name = "Version";
    if (!c.key) fake::world().registry.clear();
    const RenamePlan& p = plan();
    unsigned renamed = 0;
    EXPECT_EQ(activate_plan(p, kStrict, &renamed), kSwapFailed);
    // Strict and lenient both fail: a plan without a language cannot be applied by either walk.
    EXPECT_EQ(activate_plan(p, kLenient, &renamed), kSwapFailed);
    // A restore goes on past the unknown language; the plan has no textures.
    EXPECT_TRUE(restore_plan(p, p.count));
    // A name starting with "Art" would be a texture rename, and none may appear.
    for (const auto& line : renames()) EXPECT_NE(line.rfind("Art", 0), 0u) << line;
  }
}

TEST(SwitchModFiles, LanguageNameFromTheRegistry) {
  struct Case {
    const char* note;
    std::string stored;
    std::string language;  // empty: refused
  } const cases[] = {
      {"with its NUL", std::string("English\0", 8), "English"},
      {"without a NUL", "German", "German"},
      {"NUL inside ends it", std::string("French\0junk", 11), "French"},
      {"500 characters fit", std::string(500, 'L'), std::string(500, 'L')},
      {"500 and a NUL fit", std::string(500, 'L') + '\0', std::string(500, 'L')},
      {"501 without a NUL is refused", std::string(501, 'L'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    fixture::install_folder();
    fake::set_language(c.stored);
    // Room for the longest accepted name plus its terminator: 500 characters fit, and 501 with no
    // NUL are refused.
    char language[kMaxLanguageLength + 1];
    bool ok = read_language(language);
    EXPECT_EQ(ok, !c.language.empty());
    if (ok) {
      EXPECT_EQ(std::string(language), c.language);
    }
    const RenamePlan& p = plan();
    // With default settings the language archive is the last pair; a refused language leaves both
    // of its names empty.
    unsigned last = p.count - 1;
    EXPECT_EQ(std::string(inactive_name(p, last)), ok ? "Quelt" + c.language + ".quelt" : "");
    EXPECT_EQ(std::string(active_name(p, last)), ok ? "Quelt" + c.language + ".big" : "");
  }
}

TEST(SwitchModFiles, MissingLanguageArchiveStopsOnlyAStrictActivation) {
  struct Case {
    SwapStrictness strictness;
    SwapOutcome outcome;
  } const cases[] = {
      {kStrict, kSwapLanguageMissing},
      {kLenient, kSwapDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strictness == kStrict ? "strict" : "lenient");
    fixture::install_folder();
    fake::world().files.erase("QueltEnglish.quelt");
    auto before = fake::world().files;
    const RenamePlan& p = plan();
    unsigned renamed = 0;
    // Strict stops at the missing archive with its own outcome, while lenient treats it like any
    // other failed pair.
    EXPECT_EQ(activate_plan(p, c.strictness, &renamed), c.outcome);
    // Rows 1-9 and the scripts folder came before it.
    EXPECT_EQ(renamed, c.outcome == kSwapDone ? p.count : 10u);
    // The restore goes past the missing archive and puts back the rest.
    EXPECT_TRUE(restore_plan(p, renamed));
    EXPECT_EQ(fake::world().files, before);
    // Neither walk shows a message box for the missing archive.
    EXPECT_TRUE(fake::world().message_boxes.empty());
  }
}

TEST(SwitchModFiles, RestoreAfterRunWaitsForAHeldArchive) {
  struct Case {
    const char* note;
    int refusals;         // how often the held name refuses; -1: for ever
    bool finished;
    unsigned sleeps;
  } const cases[] = {
      {"let go after three tries", 3, true, 3},
      {"let go at the last try", 40, true, 40},
      {"never let go: ten seconds, and every other pair goes back", -1, false, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    fixture::install_folder();
    auto before = fake::world().files;
    const RenamePlan& p = plan();
    unsigned renamed = 0;
    ASSERT_EQ(activate_plan(p, kStrict, &renamed), kSwapDone);
    fake::world().held_open = {"INI.big.generals"};
    // The held name refuses this many renames before it gives way; each refusal is followed by one
    // "sleep 250".
    fake::world().held_renames_left = c.refusals;
    fake::world().log.clear();
    EXPECT_EQ(restore_after_run(p), c.finished);
    unsigned sleeps = 0;
    // Forty waits of 250 ms make the ten seconds the restore spends before it gives up on a held
    // name.
    for (const auto& line : fake::world().log) sleeps += line == "sleep 250";
    EXPECT_EQ(sleeps, c.sleeps);
    // A restore that gave up leaves only the held archive active, for the
    // journal.
    if (!c.finished) {
      // Moves the held archive back by hand so the comparison checks only the pairs the restore
      // itself handled.
      fake::world().files["INI.big"] = fake::world().files["INI.big.generals"];
      fake::world().files.erase("INI.big.generals");
    }
    EXPECT_EQ(fake::world().files, before);
  }
}

// A later pair may take the name an earlier one freed; every restore puts
// the last pair back first, and a pair that cannot go back stops no other.
TEST(SwitchModFiles, EveryRestoreUndoesInReverseAndFinishes) {
  struct Case {
    const char* note;
    const char* command_line;
    std::vector<std::string> extra_files;
    std::string held_active, held_inactive;  // held open for good
  } const cases[] = {
      {"a modder's archive in place of the host's", "g -extrarename MyWindow.big Window.big",
       {"MyWindow.big"}, "", ""},
      {"chained extra pairs", "g -extrarename mine.off mine.mid -extrarename mine.mid mine.on",
       {"mine.off"}, "", ""},
      {"a held pair in the middle", "g -ExPack01", {}, "QueltAudio.big", "QueltAudio.Quelt"},
  };
  for (const Case& c : cases) {
    for (bool after_run : {true, false}) {
      SCOPED_TRACE(std::string(c.note) + (after_run ? ", the restore after the run" : ", an undo"));
      fixture::install_folder(c.command_line);
      for (const auto& name : c.extra_files) fake::world().files[name] = "content of " + name;
      auto before = fake::world().files;
      const RenamePlan& p = plan();
      unsigned renamed = 0;
      ASSERT_EQ(activate_plan(p, kStrict, &renamed), kSwapDone);
      bool held = !c.held_active.empty();
      if (held) fake::world().held_open = {c.held_active};
      // Both restores report success only when nothing is held, and both go on past the held pair
      // to the others.
      EXPECT_EQ(after_run ? restore_after_run(p) : restore_plan(p, p.count), !held);
      // Everything but the held archive is back, each name with its own file.
      if (held) {
        auto& files = fake::world().files;
        // Returns the held file to its inactive name so the rest of the folder can be compared
        // with its first state.
        files[c.held_inactive] = files[c.held_active];
        files.erase(c.held_active);
      }
      EXPECT_EQ(fake::world().files, before);
    }
  }
}

}  // namespace
