#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tessary::testsupport {

// Where the tests expect kubectl, the client we did not write; tests that
// need it skip when it is missing.
inline constexpr const char* kKubectl = "/usr/bin/kubectl";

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

// Starts argv[0] like RunProcess, both output streams appended to `logPath`,
// and returns without waiting: its process ID, or -1. The child is sent
// SIGTERM when the calling thread ends, so a crashed test leaves nothing
// running.
[[nodiscard]] pid_t StartProcess(std::vector<std::string> argv, std::vector<std::string> env,
                                 const std::string& logPath);

// Sends SIGTERM to a process from StartProcess and waits for it to end: its
// exit status, or 128 + the signal that ended it (-1 for no process).
int StopProcess(pid_t pid);

}  // namespace tessary::testsupport
