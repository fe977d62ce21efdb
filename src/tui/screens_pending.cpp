// The least each later workflow screen needs so that every path through the
// UI stays usable: a way back, quitting, and the messages they start folded
// in. Their full behaviour arrives with their own screens.
#include <algorithm>

#include "term/key.h"
#include "tui/model.h"

namespace tessary::tui {

void Model::startIssue() {
  action = Action::Issue;
  step = 0;
  issueNames = std::vector<std::string>();
  options.Grants = std::vector<service::GrantSpec>();
  issueAccountStates.clear();
  accountAdding = false;
  accountMenu = 0;
  batchRows.clear();
  batchMenu = 0;
  batchDirectory.clear();
  issueEditing = false;
  issueAccessError = false;
  grantEmptyConfirm = false;
  accessState = service::AccessState();
}

term::Cmd Model::issueAccountsKey(const term::Key& key) {
  const std::string name = keyName(key);
  if (name == "enter" && issueNames && !issueNames->empty()) {
    screen = Screen::IssueGrants;
    scroll = 0;
  } else if (name == "a") {
    accountAdding = true;
    step = 2;
    return focus();
  } else if (name == "esc") {
    step = 2;
    return focus();
  }
  return {};
}

term::Cmd Model::issueGrantsKey(const term::Key& key) {
  const std::string name = keyName(key);
  if (name == "a") {
    issueEditing = true;
    return openGrantForm(Action::Grant, std::nullopt);
  }
  if (name == "e" && options.Grants && !options.Grants->empty()) {
    issueEditing = true;
    const int last = static_cast<int>(options.Grants->size()) - 1;
    return openGrantForm(Action::Replace, (*options.Grants)[static_cast<std::size_t>(std::clamp(grantMenu, 0, last))]);
  }
  if (name == "enter") {
    step = 3;
    return focus();
  }
  if (name == "esc") {
    step = 2;
    return focus();
  }
  return {};
}

term::Cmd Model::batchKey(const term::Key& key) {
  const std::string name = keyName(key);
  if (batchRunning) {
    return {};
  }
  if (name == "esc") {
    if (screen == Screen::BatchReview) {
      step = std::max(static_cast<int>(fields().size()) - 1, 0);
      return focus();
    }
    screen = Screen::Home;
    scroll = 0;
    clearMessage();
  } else if (name == "q" && screen == Screen::BatchResult) {
    return term::Quit();
  }
  return {};
}

term::Cmd Model::batchMessage(const term::Msg& msg) {
  if (const auto* planned = std::any_cast<batchPlannedMsg>(&msg)) {
    busy = false;
    scroll = 0;
    screen = Screen::BatchReview;
    batchRows.clear();
    clearMessage();
    if (planned->err) {
      setErrorMessage("batch.preflight_error", planned->err);
      return {};
    }
    for (const service::BatchIssueEntry& entry : planned->entries) {
      batchRows.push_back(batchIssueRow{entry, "pending", {}, Error()});
    }
  }
  return {};
}

// Revealing a written file in the desktop's file manager arrives with the
// batch result screens; until then it is never offered.
bool Model::canLocateFile() const { return false; }

term::Cmd Model::locateCredentialFile() const { return {}; }

}  // namespace tessary::tui
