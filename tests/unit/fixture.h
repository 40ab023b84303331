// Helpers shared by the host tests.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install_folder.h"
#include "launch/run_sequence.h"

namespace fixture {

// The renames in the log, in order, as "from > to" (failed ones marked).
inline std::vector<std::string> renames() {
  std::vector<std::string> result;
  for (const auto& line : fake::world().log) {
    if (line.rfind("rename ", 0) == 0) result.push_back(line.substr(7));
  }
  return result;
}

// Runs the launcher as one process to its end, which closes (and so removes)
// its lock, and returns its exit code.
inline int run_process() {
  int code = run_launcher(nullptr);
  fake::process_ended();
  return code;
}

// Runs `body`, which must end the process, and returns the exit code.
template <typename Body>
unsigned exit_code_of(Body body) {
  try {
    body();
  } catch (const fake::ProcessExit& exit) {
    return exit.code;
  }
  ADD_FAILURE() << "the process did not end";
  return 0xDEADBEEF;
}

}  // namespace fixture
