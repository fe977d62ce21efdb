#pragma once

#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "core/context.h"
#include "core/error.h"
#include "term/environment.h"
#include "term/program.h"
#include "term/terminal.h"

namespace tessary::term {

// The program options for a terminal taken by `terminal`: its input and
// output, its size and resize notifications, and `environment` for colours.
[[nodiscard]] ProgramOptions TerminalOptions(const Terminal& terminal, Environment environment);

// Runs the model full-screen on the process's terminal (standard input and
// output) and gives the terminal back however the program ends. `last`, when
// given, sees the final model after the terminal was given back.
// `shutdown_timeout` is how long quitting waits for cancelled commands.
template <ProgramModel M>
[[nodiscard]] Error RunInTerminal(
    M model, const Context& ctx, Environment environment = ProcessEnvironment(),
    const std::function<void(const M&)>& last = {},
    std::chrono::milliseconds shutdown_timeout = ProgramOptions{}.shutdown_timeout) {
  auto terminal = Terminal::Open(STDIN_FILENO, STDOUT_FILENO);
  if (!terminal) {
    return terminal.error();
  }
  Error err;
  std::optional<M> final;
  {
    ProgramOptions options = TerminalOptions(**terminal, std::move(environment));
    options.shutdown_timeout = shutdown_timeout;
    Program<M> program(std::move(model), std::move(options));
    err = program.Run(ctx);
    if (last) {
      final.emplace(program.Model());
    }
  }
  Error restored = (*terminal)->Restore();
  if (final) {
    last(*final);
  }
  return err ? err : restored;
}

}  // namespace tessary::term
