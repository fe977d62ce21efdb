// Keys of the account list: move the cursor, open an account's access,
// credential history or deletion review, issue, reload.
#include <algorithm>

#include "tui/model.h"

namespace tessary::tui {

// Maps one key name to a change of the model's state and returns the command to run, empty when
// there is nothing to start. Opening access and reloading set busy and start a load with a
// spinner, while the credential and deletion branches only copy what the next screen needs and
// switch to it. Keys that act on an account are ignored while the list is empty.
term::Cmd Model::ListKey(const std::string& name) {
  const bool any = !accounts.empty();
  // Is -1 for an empty list, which keeps the down key from moving; chosen must not be called then.
  const int last = static_cast<int>(accounts.size()) - 1;
  const auto chosen = [&]() -> const service::ManagedAccount& {
    return accounts[static_cast<std::size_t>(std::clamp(menu, 0, last))];
  };
  if (name == "up" || name == "k") {
    if (menu > 0) {
      --menu;
    }
  } else if (name == "down" || name == "j") {
    if (menu < last) {
      ++menu;
    }
  } else if ((name == "enter" || name == "a") && any) {
    const service::ManagedAccount& account = chosen();
    options.namespace_name = account.namespace_name;
    options.username = account.username;
    // The state and the draft are cleared together: AccessRows would show a leftover draft spec as
    // an ADD row under the newly opened account.
    access_state = service::AccessState();
    desired.clear();
    ClearMessage();
    screen = Screen::kAccess;
    action = Action::kAccess;
    busy = true;
    scroll = 0;
    return WithSpinner(LoadAccess(account.namespace_name, account.username, account.uid));
  } else if (name == "v" && any) {
    credential_parent = Screen::kList;
    credential_account = chosen();
    credential_menu = 0;
    screen = Screen::kCredentials;
    scroll = 0;
  } else if (name == "r" && any) {
    const service::ManagedAccount& account = chosen();
    action = Action::kRevoke;
    options.namespace_name = account.namespace_name;
    options.username = account.username;
    revoke_uid = account.uid;
    summary_parent = Screen::kList;
    step = 3;
    screen = Screen::kSummary;
    scroll = 0;
  } else if (name == "i") {
    StartIssue();
    return Focus();
  } else if (name == "ctrl+r") {
    busy = true;
    ClearMessage();
    return WithSpinner(LoadAccounts());
  } else if (name == "esc") {
    screen = Screen::kHome;
    scroll = 0;
    ClearMessage();
  } else if (name == "q") {
    return term::Quit();
  }
  return {};
}

}  // namespace tessary::tui
