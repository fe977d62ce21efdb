/*
 * Builds commands as closures that do nothing until called with a context.
 */
#include "term/cmd.h"

namespace tessary::term {

Cmd Quit() {
  return [](const Context&) -> Msg { return QuitMsg{}; };
}

Cmd Batch(std::vector<Cmd> cmds) {
  std::vector<Cmd> present;
  for (Cmd& c : cmds) {
    if (c) {
      present.push_back(std::move(c));
    }
  }
  if (present.empty()) {
    return {};
  }
  if (present.size() == 1) {
    return std::move(present.front());
  }
  // The message gets a copy because captures are const in this lambda, so the command can run more
  // than once.
  return [present = std::move(present)](const Context&) -> Msg { return BatchMsg{present}; };
}

Cmd Tick(std::chrono::steady_clock::duration delay,
         std::function<Msg(std::chrono::steady_clock::time_point)> fn) {
  return [delay, fn = std::move(fn)](const Context& ctx) -> Msg {
    // When Sleep returns true, fn is not called and the empty message gets dropped.
    if (ctx.Sleep(delay)) {
      return {};
    }
    return fn(std::chrono::steady_clock::now());
  };
}

Cmd RequestBackgroundColor() {
  return [](const Context&) -> Msg { return detail::BackgroundColorRequest{}; };
}

}  // namespace tessary::term
