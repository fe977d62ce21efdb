// The frame around every body: header, operator identity and footer.
#include <algorithm>

#include "term/sanitize.h"
#include "term/style.h"
#include "term/truncate.h"
#include "term/width.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

// Builds the styled lines around a body from the model's state, which it leaves unchanged.
// HeaderLine puts the name left and the context right, OperatorLines packs the identity items into
// lines, and Footer renders the pairs that FooterKeys picks for the current screen. Widths are
// measured in terminal cells, not bytes, because the texts hold symbols and styling. Join serves
// the authentication methods and the footer's keys.
std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      out += sep;
    }
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string Model::HeaderLine(int width) const {
  const Theme t = Palette();
  const std::string logo =
      term::Style().Bold().Foreground(t.on_accent).Background(t.accent).Render(" " + std::string("t") + " ");
  const std::string left = logo + " " + Heading("tessary", t.text) + Label("  F2 " + locale, t.muted);
  const int leftWidth = term::StringWidth(left);

  std::string context = context_name;
  // The session's own context name comes first, then the one the loaded operator info reports,
  // then a localized text for the case that neither names one.
  if (context.empty() && operator_) {
    context = operator_->context;
  }
  if (context.empty()) {
    context = Text("context.current");
  }
  // A context name is outside input: nothing in it may steer the terminal,
  // and a line break would tear the header apart.
  const int room = std::max(std::min(width - leftWidth - 1, width / 3), 1);
  // The room is a third of the width or what the left part leaves, whichever is smaller: at width
  // 90 with 30 cells on the left, min(59, 30) gives 30. The name is sanitized before it is cut, so
  // the cut measures what is shown.
  const std::string right =
      Label(term::Truncate("◉ " + term::Sanitize(context, term::SanitizeKeep::kNothing), room), t.accent);
  // Pads to the full width: 90 − 30 − 20 leaves 40 spaces. The floor of 1 keeps a narrow terminal
  // from giving a negative gap, which the cast would turn into a huge length.
  const int gap = std::max(width - leftWidth - term::StringWidth(right), 1);
  return left + std::string(static_cast<std::size_t>(gap), ' ') + right;
}

std::vector<std::string> Model::OperatorLines(int width) const {
  width = std::max(width, 1);
  std::vector<std::string> items;
  if (operator_) {
    const auto clean = [](std::string_view s) { return term::Sanitize(s, term::SanitizeKeep::kNothing); };
    std::vector<std::string> methods;
    for (const std::string& m : operator_->authentication) {
      methods.push_back(Text("operator.auth." + m));
    }
    const std::string user = operator_->user_name.empty() ? Text("operator.no_user") : operator_->user_name;
    // Sanitizing runs on the finished text, so it also covers the names and methods filled into
    // it.
    items.push_back("◉ " + clean(Text("operator.cluster", operator_->cluster_name)));
    items.push_back("○ " + clean(Text("operator.user", user)));
    items.push_back("◆ " + clean(Text("operator.authentication", Join(methods, ", "))));
  } else if (operator_unavailable) {
    return {term::Truncate(Text("operator.unavailable"), width)};
  } else {
    // Neither loaded nor failed yet, so there is nothing to show and no line is taken up.
    return {};
  }
  std::vector<std::string> lines;
  for (std::string& item : items) {
    // Cutting each item first means that none is wider than a line, so one placed on a line of its
    // own fits.
    item = term::Truncate(item, width);
    // The 3 is the separator. At width 40, items of 12, 15 and 20 cells give 12 + 15 + 3 = 30,
    // which fits, then 30 + 20 + 3 = 53, which starts a second line.
    if (!lines.empty() && term::StringWidth(lines.back()) + term::StringWidth(item) + 3 <= width) {
      lines.back() += "   " + item;
    } else {
      lines.push_back(item);
    }
  }
  return lines;
}

std::vector<std::pair<std::string, std::string>> Model::FooterKeys() const {
  // Comes before the switch, so a running command hides the screen's keys whichever screen it is.
  if (busy) {
    return {{"ctrl+c", "exit"}};
  }
  switch (screen) {
    case Screen::kForm: {
      if (MultiNamespaceField()) {
        return {
            {"↑↓", "choose"}, {"space", "toggle"}, {"enter", "accept"}, {"esc", "back"}, {"ctrl+u", "clear"}};
      }
      return {
          {"↑↓", "choose"}, {"enter", "accept"}, {"tab", "complete"}, {"esc", "back"}, {"ctrl+u", "clear"}};
    }
    case Screen::kList: {
      return {{"↑↓", "select"}, {"enter", "access"}, {"v", "credentials"},
              {"i", "issue"},   {"r", "revoke"},     {"esc", "home"}};
    }
    case Screen::kAccess: {
      const std::optional<AccessRow> row = SelectedAccessRow();
      // An unmanaged row offers no replace, remove or review; with no row selected the full list
      // below applies.
      if (row && !row->managed) {
        return {{"↑↓", "select"}, {"a", "add"}, {"c", "check"}, {"esc", "accounts"}};
      }
      const bool removing = row && row->status == "REMOVE";
      return {{"v", "credentials"}, {"a", "add"},
              {"e", "replace"},     {"d", removing ? "undo_remove" : "remove"},
              {"enter", "review"},  {"x", "discard"},
              {"c", "check"},       {"esc", "accounts"}};
    }
    case Screen::kResult: {
      if (CanLocateFile()) {
        return {{"o", "locate_file"}, {"enter", "home"}, {"q", "quit"}};
      }
      return {{"enter", "home"}, {"q", "quit"}};
    }
    case Screen::kSummary: {
      return {{"enter", "confirm & apply"}, {"esc", "return_edit"}, {"ctrl+c", "quit"}};
    }
    case Screen::kKubeconfig: {
      return {{"enter", "accept"}, {"tab", "complete"}, {"esc", "back"}};
    }
    case Screen::kCredentials: {
      return {{"↑↓", "select"}, {"esc", "back"}, {"q", "quit"}};
    }
    case Screen::kBatchResult: {
      if (batch_running) {
        return {{"ctrl+c", "exit"}};
      }
      if (CanLocateFile()) {
        return {{"↑↓", "select"}, {"o", "locate_file"}, {"r", "retry_batch"}, {"esc", "home"}, {"q", "quit"}};
      }
      return {{"↑↓", "select"}, {"r", "retry_batch"}, {"esc", "home"}, {"q", "quit"}};
    }
    case Screen::kBatchReview: {
      return {{"↑↓", "select"}, {"enter", "confirm & apply"}, {"esc", "return_edit"}};
    }
    case Screen::kIssueGrants: {
      if (grant_empty_confirm) {
        return {{"enter", "empty_continue"}, {"esc", "back"}, {"a", "add"}};
      }
      return {{"↑↓", "select"},      {"a", "add"},         {"e", "edit_grant"}, {"d", "remove"},
              {"enter", "continue"}, {"ctrl+r", "reload"}, {"esc", "back"}};
    }
    case Screen::kAccessReview: {
      return {{"enter", "apply"}, {"esc", "return_edit"}, {"ctrl+c", "quit"}};
    }
    case Screen::kAccessResult: {
      return {{"enter", "reload"}, {"esc", "accounts"}, {"q", "quit"}};
    }
    case Screen::kIssueAccounts: {
      return {{"↑↓", "select"},      {"a", "add_account"}, {"d", "remove_account"},
              {"enter", "continue"}, {"ctrl+r", "reload"}, {"esc", "back"}};
    }
    case Screen::kHome:
    case Screen::kBatchCheck:
      break;
  }
  return {{"↑↓", "navigate"}, {"enter", "continue"}, {"q", "quit"}};
}

std::string Model::Footer(int width) const {
  const Theme t = Palette();
  std::vector<std::pair<std::string, std::string>> pairs = FooterKeys();
  if (show_help) {
    pairs = {{"esc", "back"}, {"f1", "back"}};
  }
  const auto render = [&](const std::vector<std::pair<std::string, std::string>>& list) {
    std::vector<std::string> parts;
    parts.reserve(list.size());
    for (const auto& [key, id] : list) {
      parts.push_back(Heading(key, t.text) + " " + Label(KeyLabel(id), t.muted));
    }
    return Join(parts, "   ");
  };
  std::string line = render(pairs);
  // Too wide for one line: the list shrinks to enter, esc and f1, in that order. On the summary
  // screen ctrl+c drops out and esc reads `back` in place of `return_edit`.
  if (term::StringWidth(line) > width) {
    std::vector<std::pair<std::string, std::string>> compact;
    const auto has = [&](std::string_view key) {
      return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == key; });
    };
    // Enter keeps the name of what it does on this screen.
    const auto enter =
        std::find_if(pairs.begin(), pairs.end(), [](const auto& p) { return p.first == "enter"; });
    if (enter != pairs.end()) {
      compact.emplace_back("enter", enter->second);
    }
    if (has("esc")) {
      compact.emplace_back("esc", "back");
    }
    compact.emplace_back("f1", "help");
    line = render(compact);
  }
  // Even the compact line may be too wide, so it is cut as well, to one cell at the least.
  return term::Truncate(line, std::max(width, 1));
}

}  // namespace tessary::tui
