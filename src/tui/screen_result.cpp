// The result of a finished operation, left with Enter or Esc.
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {

term::Cmd Model::resultKey(const std::string& name) {
  if (name == "enter" || name == "esc") {
    screen = Screen::Home;
    scroll = 0;
    clearMessage();
  } else if (name == "o") {
    return locateCredentialFile();
  } else if (name == "q") {
    return term::Quit();
  }
  return {};
}

Body Model::resultView(int w) const {
  const Theme t = palette();
  const std::string title = resultError ? heading(wrapped(visualText("result.failure"), w - 6), t.danger)
                                        : heading(wrapped(visualText("result.success"), w - 6), t.success);
  Body out(title + "\n\n");
  out.appendWrapped(message, w - 6);
  out.append(bodyActions(w - 6));
  return std::move(out).boxed(w, !resultError, t);
}

}  // namespace tessary::tui
