// The form: one field at a time, with the steps and the request beside it on
// wide screens.
#include <algorithm>

#include "term/layout.h"
#include "term/sanitize.h"
#include "term/truncate.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

// Sets both where fieldView's window starts and how many candidates it draws, so the two stay in
// step.
constexpr int kVisibleCandidates = 8;

}  // namespace

// The side boxes take 30 cells each and the gaps 2 each, 64 in all, so the narrowest three-column
// screen of 112 leaves 48 for the field. Below either limit the field gets the full width alone.
std::string Model::formView(int w, int h) const {
  if (w < 112 || h < 24) {
    return fieldView(w);
  }
  const theme t = palette();
  return term::JoinHorizontal(term::kTop, {box(stepsView(24), 30, false, t), "  ", fieldView(w - 64), "  ",
                                           box(previewView(24), 30, false, t)});
}

std::string Model::fieldView(int w) const {
  const theme t = palette();
  const std::optional<field> f = focusedField();
  if (!f) {
    return "";
  }
  const auto [position, total] = workflowFieldProgress();
  std::vector<std::string> lines;
  lines.push_back(heading(wrapped(Sprintf("%d/%d  %s", position, total, f->title), w), t.text));
  lines.push_back(label(wrapped(f->hint, w), t.muted));
  lines.push_back("");
  lines.push_back(input.View());
  if (loading || validatingStep) {
    lines.push_back(spinner.View() + " " +
                    label(text(validatingStep ? "step.validating" : "picker.loading"), t.muted));
  }
  if (!fetchError.empty()) {
    lines.push_back(label(wrapped(fetchError, w), t.warning));
  }
  const std::vector<std::string> list = candidates();
  if (!list.empty()) {
    lines.push_back("");
    // Once selected passes the eighth entry the window moves with it: 10 starts the list at 3 and
    // shows 3 to 10.
    const int first = std::max(selected - kVisibleCandidates + 1, 0);
    for (int i = first; i < static_cast<int>(list.size()) && i < first + kVisibleCandidates; ++i) {
      // Candidates come from the cluster and the kubeconfig.
      const std::string name = term::Truncate(term::Sanitize(list[static_cast<std::size_t>(i)]), w - 2);
      // Both prefixes are two cells wide, which is why the name was cut to w - 2; marking a row
      // does not shift its text.
      lines.push_back(i == selected ? label("› " + name, t.accent) : "  " + name);
    }
  }
  if (!message.empty()) {
    lines.push_back("");
    lines.push_back(label(wrapped(message, w), t.danger));
  }
  std::string out;
  for (const std::string& line : appendBodyActions(lines, w)) {
    out += (out.empty() ? "" : "\n") + line;
  }
  return out;
}

// Reads only the saved choices, so text still in the input does not appear until it is stored.
std::string Model::previewView(int w) const {
  const theme t = palette();
  std::string out = heading(wrapped(visualText("preview.request"), w), t.text) + "\n";
  // An empty value is drawn as "—", so the row keeps its place instead of vanishing.
  const auto row = [&](std::string_view key, std::string_view value) {
    out += "\n" + label(wrapped(text(key), w), t.muted) + "\n" +
           wrapped(value.empty() ? "—" : std::string(value), w);
  };
  row("field.context", contextName.empty() ? text("context.current") : contextName);
  row("field.namespace", options.Namespace);
  // A set list of names takes the place of the single user name, even when it is empty, in which
  // case the row shows "—".
  if (issueNames) {
    std::string names;
    for (const std::string& n : *issueNames) {
      names += (names.empty() ? "" : ", ") + n;
    }
    row("column.user", names);
  } else {
    row("column.user", options.Username);
  }
  // The duration is listed for the Issue action only.
  if (action == Action::Issue) {
    row("field.duration", options.Duration);
  }
  return out;
}

}  // namespace tessary::tui
