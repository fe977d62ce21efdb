// Detail rows and the inline actions offered inside a body.
#include <algorithm>

#include "term/layout.h"
#include "term/truncate.h"
#include "term/width.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {

std::string Model::detail(std::string_view name, std::string_view value, int w) const {
  const Theme t = palette();
  const std::string shown = value.empty() ? std::string("—") : std::string(value);
  if (w < 60) {
    return label(wrapped(name, w), t.muted) + "\n" + wrapped(shown, w);
  }
  return term::JoinHorizontal(term::kTop, {label(wrapped(name, 20), t.muted), wrapped(shown, w - 20)});
}

std::string Model::actionRow(int w, const std::vector<InlineAction>& actions) const {
  if (actions.empty()) {
    return "";
  }
  const Theme t = palette();
  std::vector<std::string> lines;
  for (const InlineAction& a : actions) {
    const std::string item = term::Truncate(
        heading("[ " + a.key + " ]", t.text) + " " + label(a.text, a.danger ? t.danger : t.muted),
        std::max(w, 1));
    if (!lines.empty() && term::StringWidth(lines.back()) + 3 + term::StringWidth(item) <= w) {
      lines.back() += "   " + item;
    } else {
      lines.push_back(item);
    }
  }
  std::string out = screen == Screen::BatchReview ? "\n" : "\n\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += (i > 0 ? "\n" : "") + lines[i];
  }
  return out + "\n";
}

std::string Model::bodyActions(int w) const {
  if (busy || batchRunning) {
    return "";
  }
  std::vector<InlineAction> actions;
  const auto add = [&](std::string key, std::string_view id, bool danger = false) {
    actions.push_back({std::move(key), keyLabel(id), danger});
  };
  switch (screen) {
    case Screen::Form: {
      add("Enter", "accept");
      if (multiNamespaceField()) {
        add("Space", "toggle");
      }
      add("Esc", "back");
      break;
    }
    case Screen::List: {
      if (!message.empty()) {
        add("Ctrl+R", "retry");
        add("Esc", "home");
      } else if (!accounts.empty()) {
        add("Enter", "access");
        add("v", "credentials");
        add("i", "issue");
      } else {
        add("i", "issue");
      }
      break;
    }
    case Screen::Result: {
      if (canLocateFile()) {
        add("o", "locate_file");
      }
      add("Enter", "home");
      break;
    }
    case Screen::Summary: {
      if (action == Action::Revoke) {
        actions.push_back({"Enter", text("inline.delete"), true});
      } else {
        actions.push_back({"Enter", actionTitle(action), false});
      }
      add("Esc", "return_edit");
      break;
    }
    case Screen::Credentials: {
      add("Esc", "back");
      break;
    }
    case Screen::IssueGrants: {
      if (!grantEmptyConfirm) {
        add("Enter", "continue");
        add("a", "add");
        if (options.grants && !options.grants->empty()) {
          add("e", "edit_grant");
          add("d", "remove");
        }
      }
      break;
    }
    case Screen::BatchReview: {
      const auto pending = std::count_if(batchRows.begin(), batchRows.end(),
                                         [](const BatchIssueRow& r) { return r.Status == "pending"; });
      if (pending > 0) {
        actions.push_back({"Enter", text("inline.issue_batch", static_cast<int>(pending)), false});
      }
      add("Esc", "return_edit");
      break;
    }
    case Screen::BatchResult: {
      if (canLocateFile()) {
        add("o", "locate_file");
      }
      if (std::any_of(batchRows.begin(), batchRows.end(),
                      [](const BatchIssueRow& r) { return r.Status == "pending" || r.Status == "failed"; })) {
        add("r", "retry_batch");
      }
      add("Esc", "home");
      break;
    }
    case Screen::AccessResult: {
      add("Enter", "reload");
      add("Esc", "accounts");
      break;
    }
    case Screen::AccessReview: {
      if (accessPlan) {
        add("Enter", "apply");
      }
      add("Esc", "return_edit");
      break;
    }
    case Screen::IssueAccounts: {
      const bool any = issueNames && !issueNames->empty();
      if (any) {
        add("Enter", "continue");
      }
      add("a", "add_account");
      if (any) {
        add("d", "remove_account");
      }
      break;
    }
    case Screen::Access: {
      if (accessState.account.username.empty()) {
        break;
      }
      const std::optional<AccessRow> row = selectedAccessRow();
      const bool managed = !row || row->managed;
      if (managed && accessDirty()) {
        add("Enter", "review");
      }
      add("a", "add");
      if (row && row->managed) {
        add("e", "replace");
        add("d", row->Status == "REMOVE" ? "undo_remove" : "remove");
      }
      break;
    }
    case Screen::Home:
    case Screen::Kubeconfig:
    case Screen::BatchCheck:
      break;
  }
  return actionRow(w, actions);
}

std::vector<std::string> Model::appendBodyActions(std::vector<std::string> lines, int w) const {
  if (!lines.empty() && lines.back().empty()) {
    lines.pop_back();
  }
  std::string row = bodyActions(w);
  if (!row.empty()) {
    lines.push_back(std::move(row));
  }
  return lines;
}

}  // namespace tessary::tui
