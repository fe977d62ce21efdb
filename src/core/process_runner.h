#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/expected.h"

namespace tessary {

// One run of an external program (an exec credential plugin, a file manager).
struct ProcessSpec {
  std::string command{};  // a path, or a name looked up on PATH
  std::vector<std::string> args{};
  // Added to (or replacing in) the program's inherited environment.
  std::vector<std::pair<std::string, std::string>> env{};
  // Interactive: the program shares this process's standard input and error
  // (it may prompt). Otherwise standard input is /dev/null and standard error
  // is captured.
  bool interactive = false;
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
};

struct ProcessResult {
  int exit_code = 0;  // -1 when ended by a signal
  int signal = 0;
  std::string out{};  // standard output
  std::string err{};  // captured standard error (not interactive)
};

// Starts programs and collects their output; a test seam for their callers.
class ProcessRunner {
 public:
  virtual ~ProcessRunner();
  // Runs the program to its end. Fails when it cannot be started (with
  // ExecutableNotFoundError() in the chain when it does not exist), when it
  // outlives its time-out (kTimeout) or `ctx` (the context's error), or when
  // it prints more than 1 MiB. The program is killed in those cases. A
  // non-zero exit is a result, not an error.
  [[nodiscard]] virtual Expected<ProcessResult> Run(const Context& ctx, const ProcessSpec& spec) const = 0;
  // Whether this process's standard input is a terminal.
  [[nodiscard]] virtual bool StdinIsTerminal() const = 0;
};

// The runner that starts real processes (posix_spawn).
[[nodiscard]] std::shared_ptr<const ProcessRunner> SystemProcessRunner();

// In the chain of a Run error when the executable does not exist.
[[nodiscard]] const Error& ExecutableNotFoundError();

}  // namespace tessary
