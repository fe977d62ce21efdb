#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/context.h"

namespace tessary::term {

// A message for a model's Update: a key, a paste, a window size, a
// background colour, a spinner tick or any value a command returns. Models
// test for the types they know with std::any_cast.
using Msg = std::any;

// A command: work that runs away from the update loop, on a worker thread of
// its own, and returns exactly one message, which the loop hands to Update.
// The context is cancelled when the program quits; a command should return
// promptly then (its message is dropped). An empty message is dropped too.
// An empty Cmd is the absent command.
using Cmd = std::function<Msg(const Context&)>;

// Asks the program to quit: running commands are cancelled and given a
// bounded time to return, then Run returns.
struct QuitMsg {};

// Several commands to run at once; the loop starts each one. Built by Batch.
struct BatchMsg {
  std::vector<Cmd> cmds;
};

// The command that quits the program.
[[nodiscard]] Cmd Quit();

// Combines commands so they run at the same time, each posting its own
// message. Absent commands are dropped; a single remaining command is
// returned as it is, none gives the absent command.
[[nodiscard]] Cmd Batch(std::vector<Cmd> cmds);
template <typename... Cmds>
[[nodiscard]] Cmd Batch(Cmds... cmds) {
  return Batch(std::vector<Cmd>{Cmd(std::move(cmds))...});
}

// A command that waits `delay` (cut short when the program quits) and then
// returns fn(the time it fired).
[[nodiscard]] Cmd Tick(std::chrono::steady_clock::duration delay,
                       std::function<Msg(std::chrono::steady_clock::time_point)> fn);

// Asks the terminal for its background colour. The answer arrives as a
// BackgroundColor message if the terminal replies within the program's
// background timeout; otherwise no message comes and the model keeps its
// assumption.
[[nodiscard]] Cmd RequestBackgroundColor();

namespace detail {
// The loop writes the background-colour query when a command returns this.
struct BackgroundColorRequest {};
}  // namespace detail

}  // namespace tessary::term
