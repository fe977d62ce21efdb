// Keys of the credential history: select a credential, go back, quit.
// PgUp/PgDn scroll the details like every body.
#include <algorithm>

#include "tui/model.h"

namespace tessary::tui {

term::Cmd Model::credentialsKey(const term::Key& key) {
  const std::string name = keyName(key);
  const int last = std::max(static_cast<int>(credentialAccount.credentials.size()) - 1, 0);
  if (name == "down" || name == "j") {
    credentialMenu = std::min(credentialMenu + 1, last);
    scroll = 0;
  } else if (name == "up" || name == "k") {
    credentialMenu = std::max(credentialMenu - 1, 0);
    scroll = 0;
  } else if (name == "esc" || name == "ctrl+b") {
    screen = credentialParent;
    scroll = 0;
  } else if (name == "q") {
    return term::Quit();
  }
  return {};
}

}  // namespace tessary::tui
