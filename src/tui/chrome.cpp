// The frame around every body: header, operator identity and footer.
#include <algorithm>

#include "term/sanitize.h"
#include "term/style.h"
#include "term/truncate.h"
#include "term/width.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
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

std::string Model::headerLine(int width) const {
  const Theme t = palette();
  const std::string logo =
      term::Style().Bold().Foreground(t.onAccent).Background(t.accent).Render(" " + std::string("t") + " ");
  const std::string left = logo + " " + heading("tessary", t.text) + label("  F2 " + locale, t.muted);
  const int leftWidth = term::StringWidth(left);

  std::string context = contextName;
  if (context.empty() && operator_) {
    context = operator_->context;
  }
  if (context.empty()) {
    context = text("context.current");
  }
  // A context name is outside input: nothing in it may steer the terminal,
  // and a line break would tear the header apart.
  const int room = std::max(std::min(width - leftWidth - 1, width / 3), 1);
  const std::string right =
      label(term::Truncate("◉ " + term::Sanitize(context, term::SanitizeKeep::kNothing), room), t.accent);
  const int gap = std::max(width - leftWidth - term::StringWidth(right), 1);
  return left + std::string(static_cast<std::size_t>(gap), ' ') + right;
}

std::vector<std::string> Model::operatorLines(int width) const {
  width = std::max(width, 1);
  std::vector<std::string> items;
  if (operator_) {
    const auto clean = [](std::string_view s) { return term::Sanitize(s, term::SanitizeKeep::kNothing); };
    std::vector<std::string> methods;
    for (const std::string& m : operator_->authentication) {
      methods.push_back(text("operator.auth." + m));
    }
    const std::string user = operator_->user_name.empty() ? text("operator.no_user") : operator_->user_name;
    items.push_back("◉ " + clean(text("operator.cluster", operator_->cluster_name)));
    items.push_back("○ " + clean(text("operator.user", user)));
    items.push_back("◆ " + clean(text("operator.authentication", join(methods, ", "))));
  } else if (operatorUnavailable) {
    return {term::Truncate(text("operator.unavailable"), width)};
  } else {
    return {};
  }
  std::vector<std::string> lines;
  for (std::string& item : items) {
    item = term::Truncate(item, width);
    if (!lines.empty() && term::StringWidth(lines.back()) + term::StringWidth(item) + 3 <= width) {
      lines.back() += "   " + item;
    } else {
      lines.push_back(item);
    }
  }
  return lines;
}

std::vector<std::pair<std::string, std::string>> Model::footerKeys() const {
  if (busy) {
    return {{"ctrl+c", "exit"}};
  }
  switch (screen) {
    case Screen::Form: {
      if (multiNamespaceField()) {
        return {
            {"↑↓", "choose"}, {"space", "toggle"}, {"enter", "accept"}, {"esc", "back"}, {"ctrl+u", "clear"}};
      }
      return {
          {"↑↓", "choose"}, {"enter", "accept"}, {"tab", "complete"}, {"esc", "back"}, {"ctrl+u", "clear"}};
    }
    case Screen::List: {
      return {{"↑↓", "select"}, {"enter", "access"}, {"v", "credentials"},
              {"i", "issue"},   {"r", "revoke"},     {"esc", "home"}};
    }
    case Screen::Access: {
      const std::optional<AccessRow> row = selectedAccessRow();
      if (row && !row->managed) {
        return {{"↑↓", "select"}, {"a", "add"}, {"c", "check"}, {"esc", "accounts"}};
      }
      const bool removing = row && row->Status == "REMOVE";
      return {{"v", "credentials"}, {"a", "add"},
              {"e", "replace"},     {"d", removing ? "undo_remove" : "remove"},
              {"enter", "review"},  {"x", "discard"},
              {"c", "check"},       {"esc", "accounts"}};
    }
    case Screen::Result: {
      if (canLocateFile()) {
        return {{"o", "locate_file"}, {"enter", "home"}, {"q", "quit"}};
      }
      return {{"enter", "home"}, {"q", "quit"}};
    }
    case Screen::Summary: {
      return {{"enter", "confirm & apply"}, {"esc", "return_edit"}, {"ctrl+c", "quit"}};
    }
    case Screen::Kubeconfig: {
      return {{"enter", "accept"}, {"tab", "complete"}, {"esc", "back"}};
    }
    case Screen::Credentials: {
      return {{"↑↓", "select"}, {"esc", "back"}, {"q", "quit"}};
    }
    case Screen::BatchResult: {
      if (batchRunning) {
        return {{"ctrl+c", "exit"}};
      }
      if (canLocateFile()) {
        return {{"↑↓", "select"}, {"o", "locate_file"}, {"r", "retry_batch"}, {"esc", "home"}, {"q", "quit"}};
      }
      return {{"↑↓", "select"}, {"r", "retry_batch"}, {"esc", "home"}, {"q", "quit"}};
    }
    case Screen::BatchReview: {
      return {{"↑↓", "select"}, {"enter", "confirm & apply"}, {"esc", "return_edit"}};
    }
    case Screen::IssueGrants: {
      if (grantEmptyConfirm) {
        return {{"enter", "empty_continue"}, {"esc", "back"}, {"a", "add"}};
      }
      return {{"↑↓", "select"},      {"a", "add"},         {"e", "edit_grant"}, {"d", "remove"},
              {"enter", "continue"}, {"ctrl+r", "reload"}, {"esc", "back"}};
    }
    case Screen::AccessReview: {
      return {{"enter", "apply"}, {"esc", "return_edit"}, {"ctrl+c", "quit"}};
    }
    case Screen::AccessResult: {
      return {{"enter", "reload"}, {"esc", "accounts"}, {"q", "quit"}};
    }
    case Screen::IssueAccounts: {
      return {{"↑↓", "select"},      {"a", "add_account"}, {"d", "remove_account"},
              {"enter", "continue"}, {"ctrl+r", "reload"}, {"esc", "back"}};
    }
    case Screen::Home:
    case Screen::BatchCheck:
      break;
  }
  return {{"↑↓", "navigate"}, {"enter", "continue"}, {"q", "quit"}};
}

std::string Model::footer(int width) const {
  const Theme t = palette();
  std::vector<std::pair<std::string, std::string>> pairs = footerKeys();
  if (showHelp) {
    pairs = {{"esc", "back"}, {"f1", "back"}};
  }
  const auto render = [&](const std::vector<std::pair<std::string, std::string>>& list) {
    std::vector<std::string> parts;
    for (const auto& [key, id] : list) {
      parts.push_back(heading(key, t.text) + " " + label(keyLabel(id), t.muted));
    }
    return join(parts, "   ");
  };
  std::string line = render(pairs);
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
  return term::Truncate(line, std::max(width, 1));
}

}  // namespace tessary::tui
