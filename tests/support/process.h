#pragma once

#include <string>
#include <vector>

namespace tessary::testsupport {

// How a child process ended and what it wrote.
struct ProcessResult {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// Runs argv[0] (a path, not looked up in PATH) with exactly `env` as its
// environment and standard input from /dev/null, and waits for it. Both
// output streams go through files in `scratchDir`, so a child that writes
// more than a pipe holds cannot block.
[[nodiscard]] ProcessResult RunProcess(std::vector<std::string> argv, std::vector<std::string> env,
                                       const std::string& scratchDir);

}  // namespace tessary::testsupport
