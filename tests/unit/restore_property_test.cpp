// Random runs over random folders: whatever a run meets (files missing,
// extra pairs that chain, collide or name the host's own files, files held
// past the retry, a kill at any file operation), once every held file is let
// go a plain start leaves the folder exactly as it was, names and contents.
//
// LAUNCHER_PROPERTY_SEED and LAUNCHER_PROPERTY_SEQUENCES choose the seed and
// how many sequences run; a failure names the seed of its sequence, which
// replays it alone with LAUNCHER_PROPERTY_SEQUENCES=1.
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

struct Random {
  uint64_t state;
  unsigned below(unsigned n) {
    // xorshift64*: small, and the same sequence on every host.
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<unsigned>((state * 0x2545F4914F6CDD1Dull) >> 33) % n;
  }
  bool percent(unsigned p) { return below(100) < p; }
};

uint64_t environment_number(const char* name, uint64_t fallback) {
  const char* value = getenv(name);
  return value && *value ? strtoull(value, nullptr, 10) : fallback;
}

// Names an extra pair draws from: the host's and the modification's own,
// the active names the tables give them, and the modder's, present or not.
const std::vector<std::string>& pool() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all = fixture::inactive_names();
    for (const char* name : {"Window.big.generals", "QueltArt.big", "QueltINI.Big", "Terrain.big",
                             "MyTerrain.big", "MyWindow.big", "mine.off", "mine.on", "X.big",
                             "Y.big", "W.big", "window.BIG", "mygame.exe", "Data\\genscripts"}) {
      all.push_back(name);
    }
    return all;
  }();
  return names;
}

const std::string& pick(Random* random) { return pool()[random->below(pool().size())]; }

void random_folder(Random* random) {
  fixture::install_folder();
  auto& files = fake::world().files;
  for (const auto& name : fixture::inactive_names()) {
    if (files[name] != "<folder>" && random->percent(12)) files.erase(name);
  }
  for (const char* name : {"Terrain.big", "MyTerrain.big", "MyWindow.big", "mine.off", "X.big",
                           "Y.big", "W.big", "mygame.exe"}) {
    if (random->percent(50)) files[name] = std::string("content of ") + name;
  }
  fake::world().volume_renumbers = random->percent(20);
}

std::string random_command_line(Random* random) {
  std::string line = "gamelauncher.exe";
  if (random->percent(30)) line += " -ExPack01";
  if (random->percent(20)) line += " -ExPack02";
  for (unsigned n = random->below(4); n > 0; --n) {
    line += " -extrarename " + pick(random) + " " + pick(random);
  }
  return line;
}

void random_settings(Random* random) {
  fake::Settings settings = {{"DisableInetUpdate", "Yes"}};
  if (random->percent(50)) settings["Swastika"] = "Yes";
  if (random->percent(50)) settings["HouseColors"] = "No";
  fake::world().settings = settings;
}

// One run as the process sees it: cut off, ended, or to its end.
void run_once() {
  try {
    fixture::run_process();
  } catch (const fake::Killed&) {
    fake::process_ended();
  } catch (const fake::ProcessExit&) {
    fake::process_ended();
  }
}

// A sequence of runs; returns what the folder held before it, and leaves
// the folder as a plain start left it.
fake::Folder run_sequence(uint64_t seed) {
  Random random = {seed * 0x9E3779B97F4A7C15ull + 1};
  random_folder(&random);
  fake::Folder before = fake::world().files;
  for (unsigned runs = 1 + random.below(3); runs > 0; --runs) {
    fake::world().command_line = random_command_line(&random);
    random_settings(&random);
    // A file held past the retry (a helper process, a virus scanner), from
    // this run on, or let go after a few refusals.
    if (random.percent(30)) {
      fake::world().held_open = {pick(&random)};
      fake::world().held_renames_left = random.percent(50) ? -1 : static_cast<int>(random.below(50));
    } else if (random.percent(50)) {
      fake::world().held_open.clear();
    }
    fake::world().file_ops = 0;
    fake::world().kill_at_file_op = random.percent(40) ? static_cast<int>(random.below(80)) : -1;
    run_once();
    fake::world().kill_at_file_op = -1;
  }
  fake::world().held_open.clear();
  fake::world().command_line = "gamelauncher.exe";
  fake::world().settings = {{"DisableInetUpdate", "Yes"}};
  run_once();
  return before;
}

TEST(RestoreProperty, AnyRunsThenAPlainStartLeaveTheFolderAsItWas) {
  uint64_t first = environment_number("LAUNCHER_PROPERTY_SEED", 20261213);
  uint64_t count = environment_number("LAUNCHER_PROPERTY_SEQUENCES", 3000);
  unsigned failures = 0;
  for (uint64_t seed = first; seed < first + count && failures < 3; ++seed) {
    fake::Folder before = run_sequence(seed);
    if (fake::world().files == before) continue;
    ++failures;
    std::string runs;
    for (const auto& line : fake::world().log) runs += line + "\n";
    ADD_FAILURE() << "LAUNCHER_PROPERTY_SEED=" << seed << ": the folder changed\n"
                  << ::testing::PrintToString(fake::world().files) << "\nwas\n"
                  << ::testing::PrintToString(before) << (getenv("LAUNCHER_PROPERTY_LOG") ? "\n" + runs : "");
  }
}

}  // namespace
