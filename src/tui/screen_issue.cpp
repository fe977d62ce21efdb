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

void Model::startIssue() {
  summaryParent.reset();
  action = Action::Issue;
  issueNames = std::vector<std::string>();
  issueAccountStates.clear();
  accountAdding = true;
  accountMenu = 0;
  batchDirectory.clear();
  batchRows.clear();
  batchMenu = 0;
  batchRunning = false;
  batchStopping = false;
  options = initialOptions();
  options.mode = "none";
  options.grants = std::vector<service::GrantSpec>();
  issueEditing = false;
  issueAccessError = false;
  grantEmptyConfirm = false;
  grantMenu = 0;
  grantTargets.clear();
  accessState = service::AccessState();
  pendingNamespace.clear();
  step = 0;
}

term::Cmd Model::issueAccountsKey(const term::Key& key) {
  const std::string name = keyName(key);
  const int count = issueNames ? static_cast<int>(issueNames->size()) : 0;
  if (name == "j" || name == "down") {
    accountMenu = std::min(accountMenu + 1, std::max(count - 1, 0));
    scroll = 0;
  } else if (name == "k" || name == "up") {
    accountMenu = std::max(accountMenu - 1, 0);
    scroll = 0;
  } else if (name == "a") {
    accountAdding = true;
    step = 2;
    return focus();
  } else if (name == "d" && count > 0) {
    const int removed = std::min(count - 1, std::max(accountMenu, 0));
    issueNames->erase(issueNames->begin() + removed);
    accountMenu = std::min(std::max(count - 2, 0), removed);
    options.username = issueNames->empty() ? std::string() : issueNames->front();
  } else if (name == "enter" && count > 0 && !issueAccessError) {
    screen = Screen::IssueGrants;
    step = 3;
    scroll = 0;
  } else if (name == "esc" || name == "ctrl+b") {
    accountAdding = false;
    step = 2;
    return focus();
  } else if (name == "ctrl+r" && count > 0) {
    busy = true;
    return withSpinner(loadIssueAccess());
  }
  return {};
}

term::Cmd Model::issueGrantsKey(const term::Key& key) {
  const std::string name = keyName(key);
  const auto openNew = [&] {
    issueEditing = true;
    return openGrantForm(Action::Grant, std::nullopt);
  };
  if (grantEmptyConfirm) {
    if (name == "a") {
      grantEmptyConfirm = false;
      return openNew();
    }
    if (name == "enter") {
      grantEmptyConfirm = false;
      step = 3;
      return focus();
    }
    if (name == "esc" || name == "ctrl+b") {
      grantEmptyConfirm = false;
      scroll = 0;
    }
    return {};
  }
  const std::vector<service::GrantSpec> grants = options.grants.value_or(std::vector<service::GrantSpec>());
  const int count = static_cast<int>(grants.size());
  const int cursor = std::clamp(grantMenu, 0, std::max(count - 1, 0));
  if (name == "a") {
    return openNew();
  }
  if (name == "e" && count > 0) {
    issueEditing = true;
    return openGrantForm(Action::Replace, grants[static_cast<std::size_t>(cursor)]);
  }
  if (name == "d" && count > 0) {
    const service::GrantSpec gone = grants[static_cast<std::size_t>(cursor)];
    std::vector<service::GrantSpec> kept = grants;
    kept.erase(std::remove(kept.begin(), kept.end(), gone), kept.end());
    options.grants = kept;
    grantMenu = std::min(grantMenu, std::max(static_cast<int>(kept.size()) - 1, 0));
  } else if (name == "j" || name == "down") {
    grantMenu = std::min(grantMenu + 1, std::max(count - 1, 0));
  } else if (name == "k" || name == "up") {
    grantMenu = std::max(grantMenu - 1, 0);
  } else if (name == "enter") {
    if (issueAccessError) {
      return {};
    }
    if (count > 0) {
      step = 3;
      return focus();
    }
    grantEmptyConfirm = true;
    scroll = 0;
  } else if (name == "esc" || name == "ctrl+b") {
    screen = Screen::IssueAccounts;
    scroll = 0;
  } else if (name == "ctrl+r") {
    busy = true;
    return withSpinner(loadIssueAccess());
  }
  return {};
}

std::string Model::batchAccountLabel(const std::string& accountName) const {
  const auto it = issueAccountStates.find(accountName);
  if (it == issueAccountStates.end()) {
    return text("batch.unchecked");
  }
  return text(it->second.account.uid.empty() ? "batch.new" : "batch.reuse");
}

std::string Model::batchIdentity() const {
  const std::vector<std::string> names = issueNames.value_or(std::vector<std::string>());
  std::string shown;
  for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
    shown += (i > 0 ? ", " : "") + names[i];
  }
  std::string line = options.namespace_name + " · " + shown;
  if (names.size() >= 4) {
    line += text("batch.more", static_cast<int>(names.size()) - 3);
  }
  return term::Sanitize(line, term::SanitizeKeep::kNothing);
}

std::string Model::sharedGrantText() const {
  const std::vector<service::GrantSpec> grants = options.grants.value_or(std::vector<service::GrantSpec>());
  if (grants.empty()) {
    return text("access.token_only");
  }
  std::vector<std::string> lines;
  for (const service::GrantSpec& g : grants) {
    lines.push_back(grantDescription(g));
  }
  return joinLines(lines);
}

std::vector<std::string> Model::existingGrantLines(const std::string& accountName, int w) const {
  std::vector<std::string> lines;
  const auto it = issueAccountStates.find(accountName);
  if (it == issueAccountStates.end()) {
    lines.push_back(wrapped(text("batch.unchecked"), w));
  } else if (it->second.grants.empty()) {
    lines.push_back(wrapped(text("batch.existing_empty"), w));
  } else {
    for (const service::Grant& g : it->second.grants) {
      lines.push_back(wrapped(grantDescription(g.spec), w));
    }
  }
  return lines;
}

std::string Model::issueAccountsView(int width, int height) const {
  const Theme t = palette();
  const int w = std::max(width - 6, 1);
  const std::vector<std::string> names = issueNames.value_or(std::vector<std::string>());
  const int count = static_cast<int>(names.size());
  std::vector<std::string> lines;
  lines.push_back(heading(wrapped(visualText("batch.accounts_title", count), w), t.text));
  lines.push_back(wrapped(text("batch.accounts_hint"), w));
  lines.push_back("");
  lines.push_back(detail(text("field.namespace"),
                         term::Sanitize(options.namespace_name, term::SanitizeKeep::kNothing), w));
  lines.push_back("");
  if (!message.empty()) {
    lines.push_back(label(wrapped(message, w), t.warning));
    lines.push_back("");
  }
  if (count > 0) {
    const int cursor = std::clamp(accountMenu, 0, count - 1);
    const int visible = std::max(height - 19, 1);
    const int first = std::max(accountMenu - visible + 1, 0);
    for (int i = first; i < count && i < first + visible; ++i) {
      const std::string row = (i == cursor ? "› " : "  ") + names[static_cast<std::size_t>(i)] + "  [" +
                              batchAccountLabel(names[static_cast<std::size_t>(i)]) + "]";
      lines.push_back(i == cursor ? label(wrapped(row, w), t.accent) : wrapped(row, w));
    }
    lines.push_back("");
    lines.push_back(
        heading(wrapped(text("batch.existing_for", names[static_cast<std::size_t>(cursor)]), w), t.muted));
    for (std::string& l : existingGrantLines(names[static_cast<std::size_t>(cursor)], w)) {
      lines.push_back(std::move(l));
    }
  } else {
    lines.push_back(wrapped(text("batch.accounts_empty"), w));
  }
  return box(joinLines(appendBodyActions(lines, w)), width, false, t);
}

std::vector<std::string> Model::issueGrantsLines(int width, int height) const {
  const Theme t = palette();
  const int w = std::max(width - 6, 1);
  const int count = issueNames ? static_cast<int>(issueNames->size()) : 0;
  std::vector<std::string> lines;
  lines.push_back(heading(wrapped(visualText("batch.shared_title", count), w), t.text));
  lines.push_back(wrapped(batchIdentity(), w));
  lines.push_back(wrapped(text("batch.shared_hint"), w));
  lines.push_back(wrapped(text("inline.grants_hint"), w));
  if (!message.empty()) {
    lines.push_back(label(wrapped(message, w), t.warning));
  }
  lines.push_back("");
  lines.push_back(heading(wrapped(visualText("issue.grants.new"), w), t.accent));
  const std::vector<service::GrantSpec> grants = options.grants.value_or(std::vector<service::GrantSpec>());
  if (grants.empty()) {
    lines.push_back(wrapped(text("access.token_only"), w));
    return lines;
  }
  const int n = static_cast<int>(grants.size());
  const int cursor = std::clamp(grantMenu, 0, n - 1);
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
    row.Status = "ADD";
    row.source = "tessary";
    row.managed = true;
    rows.push_back(std::move(row));
  }
  lines.push_back(accessTable(rows, cursor, w, std::max(height - used - 9, 1)));
  lines.push_back("");
  lines.push_back(label(wrapped(grantDescription(grants[static_cast<std::size_t>(cursor)]), w), t.muted));
  return lines;
}

std::string Model::issueGrantsView(int width, int height) const {
  const Theme t = palette();
  const int w = std::max(width - 6, 1);
  if (!grantEmptyConfirm) {
    return box(joinLines(appendBodyActions(issueGrantsLines(width, height), w)), width, false, t);
  }
  const int bodyWidth = std::max(width, 1);
  const std::string base = term::Style().Width(bodyWidth).Padding(0, 2).Foreground(t.muted).Render(
      term::StripEscapes(joinLines(issueGrantsLines(width, height))));
  return overlayCenter(base, emptyGrantModal(std::min(bodyWidth, 56)), bodyWidth, std::max(height, 1));
}

std::string Model::emptyGrantModal(int width) const {
  const Theme t = palette();
  const int inner = std::max(width - 6, 1);
  std::string body = heading(wrapped(visualText("issue.grants.empty_title"), inner), t.warning) + "\n\n" +
                     wrapped(text("issue.grants.empty_body"), inner) +
                     actionRow(inner, {{"Enter", text("issue.grants.empty_continue"), false},
                                       {"Esc", text("issue.grants.empty_back"), false}});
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
