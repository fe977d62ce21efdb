// One form field: title, progress, hint, the input and its picker.
#include <algorithm>
#include <cstdlib>

#include "term/border.h"
#include "term/sanitize.h"
#include "term/style.h"
#include "term/truncate.h"
#include "term/width.h"
#include "term/wrap.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

// Copies each line into its own string, so the result does not depend on the lifetime of the text
// passed in.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> out;
  term::detail::ForEachLine(text, [&](std::string_view line) { out.emplace_back(line); });
  return out;
}

// Removes spaces only, not tabs or newlines. A string of nothing but spaces becomes empty, because
// npos + 1 wraps to 0.
std::string RightTrim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Counts the breaks the entries will have once joined: one between neighbours plus those inside an
// entry. {"a", "b\nc"} gives 1 + 1 = 2, and an empty list gives 0.
int LineBreaks(const std::vector<std::string>& lines) {
  int n = lines.empty() ? 0 : static_cast<int>(lines.size()) - 1;
  for (const std::string& l : lines) {
    n += static_cast<int>(std::count(l.begin(), l.end(), '\n'));
  }
  return n;
}

// The default kubeconfig, fixed when the program starts.
const std::string& DefaultKubeconfig() {
  // The static is filled on the first call and then kept, so later changes to HOME have no effect.
  // Without HOME the path becomes /.kube/config.
  static const std::string path = [] {
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.kube/config";
  }();
  return path;
}

}  // namespace

// An explicit path wins, then KUBECONFIG, then the default. A KUBECONFIG that is set but empty
// counts as unset, and only the environment case names its origin in the text.
std::string Model::KubeconfigSource() const {
  if (!path.empty()) {
    return path;
  }
  const char* env = std::getenv("KUBECONFIG");
  if (env && *env) {
    return std::string("KUBECONFIG: ") + env;
  }
  return DefaultKubeconfig();
}

// Takes a zero-based index and pads the one-based number to the width of the total, so that
// numbers line up: index 2 of 12 gives " 3". A total of 0 is treated as 1.
std::string PickerIndexLabel(int index, int total) {
  const int digits = static_cast<int>(std::to_string(std::max(total, 1)).size());
  std::string n = std::to_string(index + 1);
  return std::string(static_cast<std::size_t>(std::max(digits - static_cast<int>(n.size()), 0)), ' ') + n;
}

// The right side is measured first and the label is cut to what remains, less one blank. With
// width 30 and a two-cell number, the label may use 27 cells; a label of 10 is followed by 18
// blanks.
std::string Model::IndexedChoiceRow(std::string_view marker, std::string_view labelText,
                                    std::string_view suffix, int index, int total, int width,
                                    bool current) const {
  const Theme t = Palette();
  std::string right = PickerIndexLabel(index, total);
  if (!suffix.empty()) {
    right = std::string(suffix) + "  " + right;
  }
  const int rightWidth = term::StringWidth(right);
  const std::string left =
      term::Truncate(std::string(marker) + std::string(labelText), std::max(width - rightWidth - 1, 1));
  const int gap = std::max(width - term::StringWidth(left) - rightWidth, 1);
  const std::string blanks(static_cast<std::size_t>(gap), ' ');
  // The blanks are rendered with the label and both parts share a background, so the highlight
  // runs unbroken across the row.
  if (current) {
    const term::Style on = term::Style().Bold().Foreground(t.accent).Background(t.accent_soft);
    return on.Render(left + blanks) +
           term::Style().Foreground(t.muted).Background(t.accent_soft).Render(right);
  }
  return left + blanks + Label(right, t.muted);
}

// With stages, the title carries stage and field: the second stage's third field reads "2.3". The
// stage index is zero-based and needs the + 1, while the field position is used as it comes.
std::string Model::NumberedFieldTitle(const std::string& title) const {
  const auto [stages, current] = WorkflowStages();
  if (!stages.empty()) {
    return Sprintf("%d.%d %s", current + 1, WorkflowFieldProgress().first, title);
  }
  return Sprintf("%d %s", step + 1, title);
}

std::string Model::FieldView(int w, int h) const {
  const std::optional<Field> f = FocusedField();
  if (!f) {
    return "";
  }
  if (MultiNamespaceField()) {
    return NamespacePickerView(w, h);
  }
  const Theme t = Palette();
  const int inner = std::max(w - 6, 1);
  std::vector<std::string> lines;
  // Puts a blank line before a block unless the text above already ends with one. The trimmed line
  // is tested for emptiness first, which makes the call to back() on it valid.
  const auto spaced = [&](std::string block) {
    if (!lines.empty() && !RightTrim(lines.back()).empty() && lines.back().back() != '\n') {
      lines.emplace_back();
    }
    lines.push_back(std::move(block));
  };

  lines.push_back(Heading(Wrapped(NumberedFieldTitle(NavigationTitle(*f)), inner), t.accent));
  // Parts are given up as the screen gets lower: the progress bar needs more than 23 rows, the
  // hint at the top more than 17 and the bordered input more than 15.
  if (h > 23) {
    const auto [position, total] = WorkflowFieldProgress();
    const int bar = std::min(inner, 30);
    // Position 2 of 5 on a 30-cell bar fills 12 cells. At least one cell is filled, and a total of
    // 0 fills the bar instead of dividing by zero.
    const int filled = std::clamp(total > 0 ? bar * position / total : bar, 1, bar);
    std::string done;
    for (int i = 0; i < filled; ++i) {
      done += "━";
    }
    lines.push_back(Label(done, t.accent) + Label(Rule(bar - filled), t.border));
    lines.emplace_back();
  }
  bool hintCut = false;
  if (h > 17) {
    std::vector<std::string> hint = SplitLines(Wrapped(f->hint, inner));
    // Only two hint lines stay at the top. The second is shortened to leave a cell for "…", and
    // hintCut makes the whole hint appear again below the picker.
    if (hint.size() > 2) {
      hintCut = true;
      hint.resize(2);
      hint[1] = term::Truncate(RightTrim(hint[1]), std::max(inner - 1, 1), "") + "…";
    }
    for (const std::string& l : hint) {
      lines.push_back(Label(l, t.muted));
    }
    lines.emplace_back();
  }
  if (f->key == "context") {
    lines.push_back(
        Label(term::Truncate(Text("kubeconfig.source", term::Sanitize(KubeconfigSource())), inner), t.muted));
    lines.push_back(term::Truncate(Text("kubeconfig.change"), inner));
  }
  if (f->custom) {
    std::string shown = input.View();
    // NUL characters are removed before the text is measured and cut to width.
    shown.erase(std::remove(shown.begin(), shown.end(), '\0'), shown.end());
    shown = term::Truncate(shown, std::max(w - 8, 1));
    if (h > 15) {
      lines.push_back(term::Style()
                          .Width(inner)
                          .BorderStyle(term::RoundedBorder())
                          .BorderForeground(t.accent)
                          .Render(shown));
    } else {
      lines.push_back(term::Style().Width(inner).Background(t.accent_soft).Render(shown));
    }
    lines.emplace_back();
  }

  const std::vector<std::string> list = Candidates();
  const int total = static_cast<int>(list.size());
  const bool summaries = !f->custom && h > 23;
  // This must come after the lines above the picker are added, since it counts them. At height 20
  // with 8 line breaks, 20 - 8 - 2 - 6 leaves 4 rows; the result stays between 1 and 7.
  int rows = std::clamp(h - LineBreaks(lines) - (h > 23 ? 4 : 2) - 6, 1, 7);
  // Each candidate may bring a summary line of its own, so only half the rows are offered.
  if (summaries) {
    rows = std::max(rows / 2, 1);
  }
  // The current row is found by comparing the input's value with the candidates. Typed text that
  // matches none gives -1: the list starts at the top and no row is marked.
  const auto at = std::find(list.begin(), list.end(), input.Value());
  const int current = at == list.end() ? -1 : static_cast<int>(at - list.begin());
  const int first = std::max(current - rows + 1, 0);
  const int last = std::min(first + rows, total);
  if (total > 0) {
    lines.push_back(Label(
        total > rows ? Text("picker.range", first + 1, last, total) : Text("picker.count", total), t.muted));
  }
  const bool accounts = ChoosingIssueAccounts();
  for (int i = first; i < last; ++i) {
    const std::string& v = list[static_cast<std::size_t>(i)];
    const std::string marker = i == current ? "› " : "  ";
    // Candidates come from the cluster, the kubeconfig and pastes.
    const std::string shownLabel = term::Sanitize(ChoiceLabel(f->key, v));
    if (accounts) {
      // The tick shows membership in issue_names and is separate from the cursor, so a row can
      // have both. issue_names must hold a value whenever ChoosingIssueAccounts is true.
      const bool chosen = std::find(issue_names->begin(), issue_names->end(), v) != issue_names->end();
      // The status may take at most half the width, which leaves room for the account name.
      const std::string status =
          term::Truncate(term::Sanitize(AccountOptionStatus(v)), std::max(inner / 2, 1));
      std::string item = marker;
      item += chosen ? "✓ " : "  ";
      item += shownLabel;
      const std::string left = term::Truncate(item, std::max(w - term::StringWidth(status) - 8, 1));
      const int gap = std::max(inner - term::StringWidth(left) - term::StringWidth(status), 1);
      const std::string blanks(static_cast<std::size_t>(gap), ' ');
      if (i == current) {
        const term::Style on = term::Style().Bold().Foreground(t.accent).Background(t.accent_soft);
        lines.push_back(on.Render(left + blanks) +
                        term::Style().Foreground(t.muted).Background(t.accent_soft).Render(status));
      } else {
        lines.push_back(left + blanks + Label(status, t.muted));
      }
    } else {
      lines.push_back(IndexedChoiceRow(marker, shownLabel, "", i, total, inner, i == current));
    }
    if (summaries) {
      const std::string summary = ChoiceSummary(f->key, v);
      if (!summary.empty()) {
        lines.push_back(Label(term::Truncate("  " + summary, inner), t.muted));
      }
    }
  }
  if (f->custom) {
    lines.push_back(Label(Wrapped(InputStatus(*f), inner), t.muted));
  }
  lines = AppendBodyActions(std::move(lines), inner);

  const std::string description = ChoiceDescription(f->key, input.Value());
  if (!description.empty()) {
    spaced(Heading(Wrapped(Text("option.explanation"), inner), t.muted));
    lines.push_back(Wrapped(ChoiceLabel(f->key, input.Value()), inner));
    lines.push_back(Label(Wrapped(description, inner), t.muted));
  }
  // Shows the full hint here when the top had no room for it or cut it short.
  if (h <= 17 || hintCut) {
    spaced(Label(Wrapped(f->hint, inner), t.muted));
  }
  if (validating_step || loading) {
    const std::string frame = spinner.View();
    const int room = std::max(inner - term::StringWidth(frame), 1);
    // Validation takes precedence when a fetch is running as well, so one spinner line covers both
    // states.
    spaced(validating_step ? frame + Wrapped(Text("step.validating"), room)
                           : frame + Label(Wrapped(Text("picker.loading"), room), t.muted));
  }
  if (!fetch_error.empty()) {
    spaced(Label(Wrapped(fetch_error, inner), t.warning));
  }
  if (!message.empty()) {
    spaced(Label(Wrapped(message, inner), t.danger));
  }

  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The separator depends on the index, not on whether joined is empty, so an empty first entry
    // would still keep its line.
    joined += (i > 0 ? "\n" : "") + lines[i];
  }
  if (h > 23) {
    return Box(joined, w, true, t);
  }
  return term::Style()
      .Width(std::max(w, 1))
      .Padding(0, 2)
      .BorderStyle(term::RoundedBorder())
      .BorderForeground(t.accent)
      .Render(joined);
}

}  // namespace tessary::tui
