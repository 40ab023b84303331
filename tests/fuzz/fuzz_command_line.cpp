// Holds: any command line leaves the launch request's buffers bounded and
// terminated, and a whole run over a full install folder (its repair, its
// activation, the game, its restore, or the undo of a failed activation)
// ends with every name holding the very content it began with.
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzz_check.h"
#include "install_folder.h"
#include "launch/run_sequence.h"
#include "platform/test_double/platform_double.h"
#include "request/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.c_str();  // the system hands over a NUL-terminated string
  fixture::install_folder(line.c_str());
  fake::world().settings["DisableInetUpdate"] = "Yes";
  fake::world().files["a"] = "extra a";
  fake::world().files["mine.off"] = "extra mine.off";
  const LaunchRequest& r = g_launch_request;
  FUZZ_CHECK(strnlen(r.target_program, sizeof r.target_program) < sizeof r.target_program);
  FUZZ_CHECK(strnlen(r.target_command_line, sizeof r.target_command_line) <
             sizeof r.target_command_line);
  FUZZ_CHECK(strncmp(r.target_command_line, "-showTeamDot", 12) == 0);
  FUZZ_CHECK(r.extra_swaps_end < kSwapListSize);
  FUZZ_CHECK(r.extra_swaps[r.extra_swaps_end] == '\0');

  const fake::Folder before = fake::world().files;
  int code = run_launcher(nullptr);
  fake::process_ended();
  FUZZ_CHECK(code == 0 || code == 2 || code == 3);
  // Renames never lose or replace a file, and every one is undone: no name
  // is left holding another's content (a chain undone in the wrong order
  // would leave "a" named "b").
  FUZZ_CHECK(fake::world().files == before);
  return 0;
}
