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

Body Model::summaryView(int width) const {
  const Theme t = palette();
  const int w = std::max(width - 6, 1);
  Body out;
  if (!message.empty()) {
    out.appendWrapped(message, w, term::Style().Foreground(t.warning));
    out.append("\n\n");
  }
  std::vector<std::string> lines;
  if (action != Action::Revoke) {
    lines.push_back(heading(wrapped(visualText("summary.title"), w), t.text));
    out.append(joinLines(appendBodyActions(lines, w)));
    return std::move(out).boxed(width, true, t);
  }
  lines.push_back(heading(wrapped(visualText("summary.delete_title"), w), t.danger));
  lines.push_back(wrapped(text("summary.delete_intro"), w));
  lines.push_back("");
  lines.push_back(detail(text("nav.context"),
                         term::Sanitize(contextName.empty() ? text("context.short") : contextName), w));
  lines.push_back(
      detail(text("summary.identity"),
             term::Sanitize("system:serviceaccount:" + options.namespace_name + ":" + options.username), w));
  if (!revokeUID.empty()) {
    lines.push_back(detail("UID", term::Sanitize(revokeUID), w));
  }
  lines.push_back("");
  for (const char* key : {"summary.delete_identity", "summary.delete_bindings", "summary.delete_files"}) {
    lines.push_back(wrapped(text(key), w));
    lines.push_back("");
  }
  out.append(joinLines(appendBodyActions(lines, w)));
  return std::move(out).boxed(width, true, t);
}

}  // namespace tessary::tui
