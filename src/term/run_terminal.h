#pragma once

#include <unistd.h>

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
template <ProgramModel M>
[[nodiscard]] Error RunInTerminal(M model, const Context& ctx, Environment environment = ProcessEnvironment(),
                                  const std::function<void(const M&)>& last = {}) {
  auto terminal = Terminal::Open(STDIN_FILENO, STDOUT_FILENO);
  if (!terminal) {
    return terminal.error();
  }
  Error err;
  std::optional<M> final;
  {
    Program<M> program(std::move(model), TerminalOptions(**terminal, std::move(environment)));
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
