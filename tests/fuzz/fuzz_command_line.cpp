// Holds: any command line leaves the launch request's buffers bounded and
// terminated, and its activation and restore over a full install folder end
// with exactly the files (by content) it began with.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "request/command_line.h"
#include "launch/run_plan.h"
#include "platform/test_double/platform_double.h"
#include "swap/mod_files.h"
#include "install_folder.h"

namespace {

std::vector<std::string> contents() {
  std::vector<std::string> result;
  for (const auto& entry : fake::world().files) result.push_back(entry.second);
  std::sort(result.begin(), result.end());
  return result;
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
  auto before = contents();
  unsigned renamed = 0;
  activate_plan(*plan, kStrict, &renamed);
  restore_plan(*plan, kLenient, plan->count);
  FUZZ_CHECK(contents() == before);  // renames never lose or replace a file
  return 0;
}
