// The deletion summary: what will be deleted, confirmed with Enter.
#include <algorithm>

#include "term/sanitize.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
term::Cmd Model::summaryKey(const std::string& name) {
  if (name == "enter") {
    busy = true;
    return withSpinner(apply());
  }
  if (name == "esc" || name == "ctrl+b") {
    if (summaryParent) {
      screen = *summaryParent;
      action = *summaryParent == Screen::Access ? Action::Access : Action::List;
      summaryParent.reset();
      scroll = 0;
      clearMessage();
      return {};
    }
    resetValidation();
    step = std::max(static_cast<int>(fields().size()) - 1, 0);
    return focus();
  }
  return {};
}

std::string Model::summaryView(int w) const {
  const theme t = palette();
  std::vector<std::string> lines;
  if (action == Action::Revoke) {
    lines.push_back(heading(wrapped(visualText("summary.delete_title"), w), t.danger));
    lines.push_back("");
    lines.push_back(detail(text("field.namespace"), term::Sanitize(options.Namespace), w));
    lines.push_back(detail(text("field.username"), term::Sanitize(options.Username), w));
    if (!revokeUID.empty()) {
      lines.push_back(detail("UID", term::Sanitize(revokeUID), w));
    }
  } else {
    lines.push_back(heading(wrapped(visualText("summary.title"), w), t.text));
  }
  if (!message.empty()) {
    lines.push_back("");
    lines.push_back(label(wrapped(message, w), t.danger));
  }
  return joinLines(appendBodyActions(lines, w));
}

}  // namespace tessary::tui
