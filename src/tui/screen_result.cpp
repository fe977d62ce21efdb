// The result of a finished operation, left with Enter or Esc.
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {

// Shows the outcome of an operation and takes its keys: Enter and Esc go home, "o" locates the
// credential file and "q" quits.
term::Cmd Model::ResultKey(const std::string& name) {
  if (name == "enter" || name == "esc") {
    screen = Screen::kHome;
    scroll = 0;
    ClearMessage();
  } else if (name == "o") {
    return LocateCredentialFile();
  } else if (name == "q") {
    return term::Quit();
  }
  return {};
}

Body Model::ResultView(int w) const {
  const Theme t = Palette();
  const std::string title = result_error ? Heading(Wrapped(VisualText("result.failure"), w - 6), t.danger)
                                         : Heading(Wrapped(VisualText("result.success"), w - 6), t.success);
  Body out(title + "\n\n");
  out.AppendWrapped(message, w - 6);
  out.Append(BodyActions(w - 6));
  // The flag passed to the box is on for success and off for failure.
  return std::move(out).Boxed(w, !result_error, t);
}

}  // namespace tessary::tui
