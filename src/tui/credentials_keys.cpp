// Keys of the credential history: select a credential, go back, quit.
// PgUp/PgDn scroll the details like every body.
#include <algorithm>

#include "tui/model.h"

namespace tessary::tui {

term::Cmd Model::CredentialsKey(const term::Key& key) {
  const std::string name = KeyName(key);
  const int last = std::max(static_cast<int>(credential_account.credentials.size()) - 1, 0);
  if (name == "down" || name == "j") {
    credential_menu = std::min(credential_menu + 1, last);
    scroll = 0;
  } else if (name == "up" || name == "k") {
    credential_menu = std::max(credential_menu - 1, 0);
    scroll = 0;
  } else if (name == "esc" || name == "ctrl+b") {
    screen = credential_parent;
    scroll = 0;
  } else if (name == "q") {
    return term::Quit();
  }
  return {};
}

}  // namespace tessary::tui
