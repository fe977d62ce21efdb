// The deletion summary: what will be deleted, confirmed with Enter.
#include <algorithm>

#include "term/sanitize.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
// Asks for a last confirmation before Apply runs. Enter sets busy and starts Apply as a command.
// Going back depends on summary_parent: when set, it names the screen to return to and is cleared;
// otherwise the form's last field gets the focus again. SummaryView spells out the target and the
// consequences only for a revocation.
term::Cmd Model::SummaryKey(const std::string& name) {
  if (name == "enter") {
    busy = true;
    return WithSpinner(Apply());
  }
  if (name == "esc" || name == "ctrl+b") {
    if (summary_parent) {
      screen = *summary_parent;
      action = *summary_parent == Screen::kAccess ? Action::kAccess : Action::kList;
      summary_parent.reset();
      scroll = 0;
      ClearMessage();
      return {};
    }
    ResetValidation();
    // Fields are counted from 0, so the last of four is step 3; with no fields the step stays 0.
    step = std::max(static_cast<int>(Fields().size()) - 1, 0);
    return Focus();
  }
  return {};
}

Body Model::SummaryView(int width) const {
  const Theme t = Palette();
  const int w = std::max(width - 6, 1);
  Body out;
  if (!message.empty()) {
    out.AppendWrapped(message, w, term::Style().Foreground(t.warning));
    out.Append("\n\n");
  }
  std::vector<std::string> lines;
  // Other actions get only a title and the action row.
  if (action != Action::kRevoke) {
    lines.push_back(Heading(Wrapped(VisualText("summary.title"), w), t.text));
    out.Append(JoinLines(AppendBodyActions(lines, w)));
    return std::move(out).Boxed(width, true, t);
  }
  lines.push_back(Heading(Wrapped(VisualText("summary.delete_title"), w), t.danger));
  lines.push_back(Wrapped(Text("summary.delete_intro"), w));
  lines.emplace_back();
  lines.push_back(Detail(Text("nav.context"),
                         term::Sanitize(context_name.empty() ? Text("context.short") : context_name), w));
  // Shows the account's full Kubernetes user name, such as system:serviceaccount:dev:alice.
  lines.push_back(
      Detail(Text("summary.identity"),
             term::Sanitize("system:serviceaccount:" + options.namespace_name + ":" + options.username), w));
  if (!revoke_uid.empty()) {
    lines.push_back(Detail("UID", term::Sanitize(revoke_uid), w));
  }
  lines.emplace_back();
  for (const char* key : {"summary.delete_identity", "summary.delete_bindings", "summary.delete_files"}) {
    lines.push_back(Wrapped(Text(key), w));
    lines.emplace_back();
  }
  out.Append(JoinLines(AppendBodyActions(lines, w)));
  return std::move(out).Boxed(width, true, t);
}

}  // namespace tessary::tui
