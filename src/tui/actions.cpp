// Detail rows and the inline actions offered inside a body.
#include <algorithm>

#include "term/layout.h"
#include "term/truncate.h"
#include "term/width.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {

// Builds the label and value rows of a body and the key hints below it. BodyActions picks the
// hints from the current screen and the state of its data, ActionRow lays them out within the
// width, and AppendBodyActions attaches the result to a body's lines. The hints only describe keys
// and handle none, so a change to a screen's keys has to be repeated here. Detail puts the name
// above the value under 60 cells, and otherwise beside it in a column of 20.
std::string Model::Detail(std::string_view name, std::string_view value, int w) const {
  const Theme t = Palette();
  const std::string shown = value.empty() ? std::string("—") : std::string(value);
  if (w < 60) {
    return Label(Wrapped(name, w), t.muted) + "\n" + Wrapped(shown, w);
  }
  return term::JoinHorizontal(term::kTop, {Label(Wrapped(name, 20), t.muted), Wrapped(shown, w - 20)});
}

// Fills lines greedily from left to right; an item is never split, only cut when it alone is wider
// than w.
std::string Model::ActionRow(int w, const std::vector<InlineAction>& actions) const {
  if (actions.empty()) {
    return "";
  }
  const Theme t = Palette();
  std::vector<std::string> lines;
  for (const InlineAction& a : actions) {
    const std::string item = term::Truncate(
        Heading("[ " + a.key + " ]", t.text) + " " + Label(a.text, a.danger ? t.danger : t.muted),
        std::max(w, 1));
    // The 3 is the gap added below. With w = 40 and 18 cells used, an item of 19 cells still fits
    // (18 + 3 + 19 = 40), and one of 20 starts a new line.
    if (!lines.empty() && term::StringWidth(lines.back()) + 3 + term::StringWidth(item) <= w) {
      lines.back() += "   " + item;
    } else {
      lines.push_back(item);
    }
  }
  // The leading breaks set the hints off from the body; the batch review gets one fewer.
  std::string out = screen == Screen::kBatchReview ? "\n" : "\n\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += (i > 0 ? "\n" : "") + lines[i];
  }
  return out + "\n";
}

std::string Model::BodyActions(int w) const {
  // No hints while work is running, whatever the screen.
  if (busy || batch_running) {
    return "";
  }
  std::vector<InlineAction> actions;
  const auto add = [&](std::string key, std::string_view id, bool danger = false) {
    actions.push_back({std::move(key), KeyLabel(id), danger});
  };
  switch (screen) {
    case Screen::kForm: {
      add("Enter", "accept");
      if (MultiNamespaceField()) {
        add("Space", "toggle");
      }
      add("Esc", "back");
      break;
    }
    case Screen::kList: {
      // A message on the list replaces the usual hints with retry and home, even when accounts are
      // loaded.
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
    case Screen::kResult: {
      if (CanLocateFile()) {
        add("o", "locate_file");
      }
      add("Enter", "home");
      break;
    }
    case Screen::kSummary: {
      if (action == Action::kRevoke) {
        actions.push_back({"Enter", Text("inline.delete"), true});
      } else {
        actions.push_back({"Enter", ActionTitle(action), false});
      }
      add("Esc", "return_edit");
      break;
    }
    case Screen::kCredentials: {
      add("Esc", "back");
      break;
    }
    case Screen::kIssueGrants: {
      // While the question about an empty grant list is open, none of this screen's hints are
      // added.
      if (!grant_empty_confirm) {
        add("Enter", "continue");
        add("a", "add");
        if (options.grants && !options.grants->empty()) {
          add("e", "edit_grant");
          add("d", "remove");
        }
      }
      break;
    }
    case Screen::kBatchReview: {
      // Counted afresh on each call, so the number in the hint falls as rows leave the pending
      // status.
      const auto pending = std::count_if(batch_rows.begin(), batch_rows.end(),
                                         [](const BatchIssueRow& r) { return r.status == "pending"; });
      if (pending > 0) {
        actions.push_back({"Enter", Text("inline.issue_batch", static_cast<int>(pending)), false});
      }
      add("Esc", "return_edit");
      break;
    }
    case Screen::kBatchResult: {
      if (CanLocateFile()) {
        add("o", "locate_file");
      }
      if (std::any_of(batch_rows.begin(), batch_rows.end(),
                      [](const BatchIssueRow& r) { return r.status == "pending" || r.status == "failed"; })) {
        // Failed rows count here as well as pending ones, unlike in the review above.
        add("r", "retry_batch");
      }
      add("Esc", "home");
      break;
    }
    case Screen::kAccessResult: {
      add("Enter", "reload");
      add("Esc", "accounts");
      break;
    }
    case Screen::kAccessReview: {
      if (access_plan) {
        add("Enter", "apply");
      }
      add("Esc", "return_edit");
      break;
    }
    case Screen::kIssueAccounts: {
      const bool any = issue_names && !issue_names->empty();
      if (any) {
        add("Enter", "continue");
      }
      add("a", "add_account");
      if (any) {
        add("d", "remove_account");
      }
      break;
    }
    case Screen::kAccess: {
      // The username is empty after ListKey has reset the state, so no hint appears until an
      // account is filled in.
      if (access_state.account.username.empty()) {
        break;
      }
      const std::optional<AccessRow> row = SelectedAccessRow();
      // With an external grant selected, review is not offered even when the draft has changes.
      const bool managed = !row || row->managed;
      if (managed && AccessDirty()) {
        add("Enter", "review");
      }
      add("a", "add");
      if (row && row->managed) {
        add("e", "replace");
        // KEEP and ADD rows both read as remove. ToggleGrant drops their spec from the draft, and
        // puts it back for a REMOVE row.
        add("d", row->status == "REMOVE" ? "undo_remove" : "remove");
      }
      break;
    }
    case Screen::kHome:
    case Screen::kKubeconfig:
    case Screen::kBatchCheck:
      break;
  }
  return ActionRow(w, actions);
}

std::vector<std::string> Model::AppendBodyActions(std::vector<std::string> lines, int w) const {
  // The row brings its own leading breaks, so one empty last line is dropped to avoid a wider gap.
  // This happens even if no hints follow.
  if (!lines.empty() && lines.back().empty()) {
    lines.pop_back();
  }
  std::string row = BodyActions(w);
  if (!row.empty()) {
    lines.push_back(std::move(row));
  }
  return lines;
}

}  // namespace tessary::tui
