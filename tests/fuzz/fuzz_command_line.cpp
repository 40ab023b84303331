// Holds: any command line leaves the launch request's buffers bounded and
// terminated, and its activation over a full install folder, undone as a run
// undoes it (all of it after the game, what it tried after a failure), ends
// with every name holding the very content it began with: a chain undone in
// the wrong order would leave "a" named "b".
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include "fuzz_check.h"
#include "install_folder.h"
#include "launch/run_plan.h"
#include "platform/test_double/platform_double.h"
#include "request/command_line.h"
#include "swap/mod_files.h"

namespace {

// The same names, as Windows compares them (a rename back may give a name
// the letter case the command line spells it in), each with the same content.
bool same_folder(const fake::Folder& a, const fake::Folder& b) {
  if (a.size() != b.size()) return false;
  for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
    if (fake::NoCase()(x->first, y->first) || fake::NoCase()(y->first, x->first)) return false;
    if (x->second != y->second) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.c_str();  // the system hands over a NUL-terminated string
  fixture::install_folder(line.c_str());
  fake::world().files["a"] = "extra a";
  fake::world().files["mine.off"] = "extra mine.off";
  const LaunchRequest& r = g_launch_request;
  FUZZ_CHECK(strnlen(r.target_program, sizeof r.target_program) < sizeof r.target_program);
  FUZZ_CHECK(strnlen(r.target_command_line, sizeof r.target_command_line) <
             sizeof r.target_command_line);
  FUZZ_CHECK(strncmp(r.target_command_line, "-showTeamDot", 12) == 0);
  FUZZ_CHECK(r.extra_swaps_end < kSwapListSize);
  FUZZ_CHECK(r.extra_swaps[r.extra_swaps_end] == '\0');

  static std::unique_ptr<RenamePlan> plan(new RenamePlan);
  plan_run(r, plan.get());
  const fake::Folder before = fake::world().files;
  record_identities(plan.get());
  unsigned tried = 0;
  activate_plan(*plan, kStrict, &tried);
  restore_plan(*plan, tried);
  FUZZ_CHECK(same_folder(fake::world().files, before));
  return 0;
}
