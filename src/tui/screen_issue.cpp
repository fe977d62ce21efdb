// The issuance's account list and its shared grants step: starting an
// issuance, the keys of both screens and their bodies.
#include <algorithm>

#include "term/ansi.h"
#include "term/border.h"
#include "term/key.h"
#include "term/sanitize.h"
#include "term/style.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {

// Collects the accounts of an issuance and the grants they will all share. StartIssue resets the
// state, IssueAccountsKey edits issue_names and IssueGrantsKey edits options.grants, while the
// view methods draw both lists along with what issue_account_states holds for each account. The
// two screens lead into each other with Enter and Esc, and adding an account or a grant goes
// through the form. An issuance without grants must be confirmed in a modal first, tracked by
// grant_empty_confirm.
void Model::StartIssue() {
  summary_parent.reset();
  action = Action::kIssue;
  issue_names = std::vector<std::string>();
  issue_account_states.clear();
  account_adding = true;
  account_menu = 0;
  batch_directory.clear();
  batch_rows.clear();
  batch_menu = 0;
  batch_running = false;
  batch_stopping = false;
  options = InitialOptions();
  options.mode = "none";
  options.grants = std::vector<service::GrantSpec>();
  issue_editing = false;
  issue_access_error = false;
  grant_empty_confirm = false;
  grant_menu = 0;
  grant_targets.clear();
  access_state = service::AccessState();
  pending_namespace.clear();
  step = 0;
}

term::Cmd Model::IssueAccountsKey(const term::Key& key) {
  const std::string name = KeyName(key);
  // An absent name list counts as empty, which also keeps the branches below that dereference
  // issue_names from running without one.
  const int count = issue_names ? static_cast<int>(issue_names->size()) : 0;
  if (name == "j" || name == "down") {
    account_menu = std::min(account_menu + 1, std::max(count - 1, 0));
    scroll = 0;
  } else if (name == "k" || name == "up") {
    account_menu = std::max(account_menu - 1, 0);
    scroll = 0;
  } else if (name == "a") {
    // This flag makes FormBack return from step 2 to this list, provided it still holds a name.
    account_adding = true;
    step = 2;
    return Focus();
  } else if (name == "d" && count > 0) {
    // The index is clamped before erasing. Removing index 2 of 3 names leaves the cursor at min(1,
    // 2) = 1, the new last row; removing index 0 keeps it at 0, on the name that moved up.
    const int removed = std::min(count - 1, std::max(account_menu, 0));
    issue_names->erase(issue_names->begin() + removed);
    account_menu = std::min(std::max(count - 2, 0), removed);
    // The single username follows the first name in the list and becomes empty with it.
    options.username = issue_names->empty() ? std::string() : issue_names->front();
  } else if (name == "enter" && count > 0 && !issue_access_error) {
    screen = Screen::kIssueGrants;
    step = 3;
    scroll = 0;
  } else if (name == "esc" || name == "ctrl+b") {
    // With the flag off, FormBack at step 2 goes to the step before instead of coming back to this
    // list.
    account_adding = false;
    step = 2;
    return Focus();
  } else if (name == "ctrl+r" && count > 0) {
    busy = true;
    return WithSpinner(LoadIssueAccess());
  }
  return {};
}

term::Cmd Model::IssueGrantsKey(const term::Key& key) {
  const std::string name = KeyName(key);
  // issue_editing must be set for the grant form, since FormBack uses it at step 0 to return to
  // the shared grants and make the action an issuance again.
  const auto openNew = [&] {
    issue_editing = true;
    return OpenGrantForm(Action::kGrant, std::nullopt);
  };
  // While the confirmation is open it takes every key. Add, continue and back are handled, and the
  // rest do nothing, so the list behind it can't change.
  if (grant_empty_confirm) {
    if (name == "a") {
      grant_empty_confirm = false;
      return openNew();
    }
    if (name == "enter") {
      grant_empty_confirm = false;
      step = 3;
      return Focus();
    }
    if (name == "esc" || name == "ctrl+b") {
      grant_empty_confirm = false;
      scroll = 0;
    }
    return {};
  }
  const std::vector<service::GrantSpec> grants = options.grants.value_or(std::vector<service::GrantSpec>());
  const int count = static_cast<int>(grants.size());
  // The cursor is clamped for use as an index, as grant_menu may lie outside the list. With no
  // grants it is 0, and the count checks below prevent its use.
  const int cursor = std::clamp(grant_menu, 0, std::max(count - 1, 0));
  if (name == "a") {
    return openNew();
  }
  if (name == "e" && count > 0) {
    issue_editing = true;
    return OpenGrantForm(Action::kReplace, grants[static_cast<std::size_t>(cursor)]);
  }
  if (name == "d" && count > 0) {
    // The reference points into grants, not into kept. std::remove shifts the elements of kept
    // while comparing, so a reference into that vector could change value midway.
    const service::GrantSpec& gone = grants[static_cast<std::size_t>(cursor)];
    std::vector<service::GrantSpec> kept = grants;
    // Removal goes by value, so grants equal to the chosen one go with it.
    kept.erase(std::remove(kept.begin(), kept.end(), gone), kept.end());
    options.grants = kept;
    grant_menu = std::min(grant_menu, std::max(static_cast<int>(kept.size()) - 1, 0));
  } else if (name == "j" || name == "down") {
    grant_menu = std::min(grant_menu + 1, std::max(count - 1, 0));
  } else if (name == "k" || name == "up") {
    grant_menu = std::max(grant_menu - 1, 0);
  } else if (name == "enter") {
    if (issue_access_error) {
      return {};
    }
    // With grants present the form's step 3 opens directly; an empty list asks for confirmation
    // first and reaches the same step from there.
    if (count > 0) {
      step = 3;
      return Focus();
    }
    grant_empty_confirm = true;
    scroll = 0;
  } else if (name == "esc" || name == "ctrl+b") {
    screen = Screen::kIssueAccounts;
    scroll = 0;
  } else if (name == "ctrl+r") {
    busy = true;
    return WithSpinner(LoadIssueAccess());
  }
  return {};
}

// Tells three cases apart: no state recorded for the name, a state without a UID (a new account),
// and a state with one (an account that will be reused).
std::string Model::BatchAccountLabel(const std::string& accountName) const {
  const auto it = issue_account_states.find(accountName);
  if (it == issue_account_states.end()) {
    return Text("batch.unchecked");
  }
  return Text(it->second.account.uid.empty() ? "batch.new" : "batch.reuse");
}

std::string Model::BatchIdentity() const {
  const std::vector<std::string> names = issue_names.value_or(std::vector<std::string>());
  std::string shown;
  // At most three names are spelled out and the rest are counted: five names show three and a
  // remainder of 5 - 3 = 2.
  for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
    shown += (i > 0 ? ", " : "") + names[i];
  }
  std::string line = options.namespace_name + " · " + shown;
  if (names.size() >= 4) {
    line += Text("batch.more", static_cast<int>(names.size()) - 3);
  }
  // The names and the namespace are sanitized together, after joining, so the whole line is
  // covered before it reaches the terminal.
  return term::Sanitize(line, term::SanitizeKeep::kNothing);
}

std::string Model::SharedGrantText() const {
  const std::vector<service::GrantSpec> grants = options.grants.value_or(std::vector<service::GrantSpec>());
  if (grants.empty()) {
    return Text("access.token_only");
  }
  std::vector<std::string> lines;
  lines.reserve(grants.size());
  for (const service::GrantSpec& g : grants) {
    lines.push_back(GrantDescription(g));
  }
  return JoinLines(lines);
}

std::vector<std::string> Model::ExistingGrantLines(const std::string& accountName, int w) const {
  std::vector<std::string> lines;
  const auto it = issue_account_states.find(accountName);
  // An account that hasn't been looked up gets a different text from one known to have no grants,
  // so missing data isn't shown as no access.
  if (it == issue_account_states.end()) {
    lines.push_back(Wrapped(Text("batch.unchecked"), w));
  } else if (it->second.grants.empty()) {
    lines.push_back(Wrapped(Text("batch.existing_empty"), w));
  } else {
    for (const service::Grant& g : it->second.grants) {
      lines.push_back(Wrapped(GrantDescription(g.spec), w));
    }
  }
  return lines;
}

std::string Model::IssueAccountsView(int width, int height) const {
  const Theme t = Palette();
  const int w = std::max(width - 6, 1);
  const std::vector<std::string> names = issue_names.value_or(std::vector<std::string>());
  const int count = static_cast<int>(names.size());
  std::vector<std::string> lines;
  lines.push_back(Heading(Wrapped(VisualText("batch.accounts_title", count), w), t.text));
  lines.push_back(Wrapped(Text("batch.accounts_hint"), w));
  lines.emplace_back();
  lines.push_back(Detail(Text("field.namespace"),
                         term::Sanitize(options.namespace_name, term::SanitizeKeep::kNothing), w));
  lines.emplace_back();
  if (!message.empty()) {
    lines.push_back(Label(Wrapped(message, w), t.warning));
    lines.emplace_back();
  }
  if (count > 0) {
    const int cursor = std::clamp(account_menu, 0, count - 1);
    // The window scrolls only once the cursor would pass its last row. With height 30 there are 30
    // - 19 = 11 visible names; a cursor at 14 gives first = 4, showing rows 4 to 14.
    const int visible = std::max(height - 19, 1);
    const int first = std::max(account_menu - visible + 1, 0);
    for (int i = first; i < count && i < first + visible; ++i) {
      const std::string row = (i == cursor ? "› " : "  ") + names[static_cast<std::size_t>(i)] + "  [" +
                              BatchAccountLabel(names[static_cast<std::size_t>(i)]) + "]";
      lines.push_back(i == cursor ? Label(Wrapped(row, w), t.accent) : Wrapped(row, w));
    }
    lines.emplace_back();
    // The existing grants below the list belong to the account under the cursor and change as it
    // moves.
    lines.push_back(
        Heading(Wrapped(Text("batch.existing_for", names[static_cast<std::size_t>(cursor)]), w), t.muted));
    for (std::string& l : ExistingGrantLines(names[static_cast<std::size_t>(cursor)], w)) {
      lines.push_back(std::move(l));
    }
  } else {
    lines.push_back(Wrapped(Text("batch.accounts_empty"), w));
  }
  return Box(JoinLines(AppendBodyActions(lines, w)), width, false, t);
}

std::vector<std::string> Model::IssueGrantsLines(int width, int height) const {
  const Theme t = Palette();
  const int w = std::max(width - 6, 1);
  const int count = issue_names ? static_cast<int>(issue_names->size()) : 0;
  std::vector<std::string> lines;
  lines.push_back(Heading(Wrapped(VisualText("batch.shared_title", count), w), t.text));
  lines.push_back(Wrapped(BatchIdentity(), w));
  lines.push_back(Wrapped(Text("batch.shared_hint"), w));
  lines.push_back(Wrapped(Text("inline.grants_hint"), w));
  if (!message.empty()) {
    lines.push_back(Label(Wrapped(message, w), t.warning));
  }
  lines.emplace_back();
  lines.push_back(Heading(Wrapped(VisualText("issue.grants.new"), w), t.accent));
  const std::vector<service::GrantSpec> grants = options.grants.value_or(std::vector<service::GrantSpec>());
  // Returns before the clamp below, whose upper bound n - 1 would be -1 for an empty list.
  if (grants.empty()) {
    lines.push_back(Wrapped(Text("access.token_only"), w));
    return lines;
  }
  const int n = static_cast<int>(grants.size());
  const int cursor = std::clamp(grant_menu, 0, n - 1);
  // Counts screen rows, not entries: a wrapped entry holds newlines, so one with two newlines
  // counts as three rows. The table gets what remains, for example 40 - 8 - 9 = 23 rows, and at
  // least 1.
  int used = 0;
  for (const std::string& l : lines) {
    used += 1 + static_cast<int>(std::count(l.begin(), l.end(), '\n'));
  }
  // The same table as the access workspace, over the additions only.
  std::vector<AccessRow> rows;
  rows.reserve(grants.size());
  for (const service::GrantSpec& g : grants) {
    AccessRow row;
    row.spec = g;
    row.status = "ADD";
    row.source = "tessary";
    row.managed = true;
    rows.push_back(std::move(row));
  }
  lines.push_back(AccessTable(rows, cursor, w, std::max(height - used - 9, 1)));
  lines.emplace_back();
  // The selected grant is described in full under the table.
  lines.push_back(Label(Wrapped(GrantDescription(grants[static_cast<std::size_t>(cursor)]), w), t.muted));
  return lines;
}

std::string Model::IssueGrantsView(int width, int height) const {
  const Theme t = Palette();
  const int w = std::max(width - 6, 1);
  if (!grant_empty_confirm) {
    return Box(JoinLines(AppendBodyActions(IssueGrantsLines(width, height), w)), width, false, t);
  }
  const int bodyWidth = std::max(width, 1);
  // The text behind the modal loses its own escapes first, so that it appears in the muted colour
  // throughout. It is also drawn without the box and the action row.
  const std::string base = term::Style().Width(bodyWidth).Padding(0, 2).Foreground(t.muted).Render(
      term::StripEscapes(JoinLines(IssueGrantsLines(width, height))));
  // The modal is at most 56 columns wide and shrinks with the body on narrower terminals.
  return OverlayCenter(base, EmptyGrantModal(std::min(bodyWidth, 56)), bodyWidth, std::max(height, 1));
}

std::string Model::EmptyGrantModal(int width) const {
  const Theme t = Palette();
  const int inner = std::max(width - 6, 1);
  std::string body = Heading(Wrapped(VisualText("issue.grants.empty_title"), inner), t.warning) + "\n\n" +
                     Wrapped(Text("issue.grants.empty_body"), inner) +
                     ActionRow(inner, {{"Enter", Text("issue.grants.empty_continue"), false},
                                       {"Esc", Text("issue.grants.empty_back"), false}});
  // A trailing newline would show as an extra empty row above the bottom border.
  if (!body.empty() && body.back() == '\n') {
    body.pop_back();
  }
  return term::Style()
      .Width(std::max(width, 1))
      .Padding(1, 2)
      .BorderStyle(term::RoundedBorder())
      .BorderForeground(t.warning)
      .Render(body);
}

}  // namespace tessary::tui
