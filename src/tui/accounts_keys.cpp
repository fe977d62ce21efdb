// Keys of the account list: move the cursor, open an account's access,
// credential history or deletion review, issue, reload.
#include <algorithm>

#include "tui/model.h"

namespace tessary::tui {

term::Cmd Model::listKey(const std::string& name) {
  const bool any = !accounts.empty();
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
    const service::ManagedAccount account = chosen();
    options.namespace_name = account.namespace_name;
    options.username = account.username;
    accessState = service::AccessState();
    desired.clear();
    clearMessage();
    screen = Screen::Access;
    action = Action::Access;
    busy = true;
    scroll = 0;
    return withSpinner(loadAccess(account.namespace_name, account.username, account.uid));
  } else if (name == "v" && any) {
    credentialParent = Screen::List;
    credentialAccount = chosen();
    credentialMenu = 0;
    screen = Screen::Credentials;
    scroll = 0;
  } else if (name == "r" && any) {
    const service::ManagedAccount account = chosen();
    action = Action::Revoke;
    options.namespace_name = account.namespace_name;
    options.username = account.username;
    revokeUID = account.uid;
    summaryParent = Screen::List;
    step = 3;
    screen = Screen::Summary;
    scroll = 0;
  } else if (name == "i") {
    startIssue();
    return focus();
  } else if (name == "ctrl+r") {
    busy = true;
    clearMessage();
    return withSpinner(loadAccounts());
  } else if (name == "esc") {
    screen = Screen::Home;
    scroll = 0;
    clearMessage();
  } else if (name == "q") {
    return term::Quit();
  }
  return {};
}

}  // namespace tessary::tui
