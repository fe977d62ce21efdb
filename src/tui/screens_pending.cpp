// The least each later workflow screen needs so that every path through the
// UI stays usable: a way back, quitting, and the messages they start folded
// in. Their full behaviour arrives with their own screens.
#include <algorithm>

#include "term/key.h"
#include "tui/model.h"

namespace tessary::tui {

term::Cmd Model::accessKey(const term::Key& key) {
  const std::string name = keyName(key);
  if (name == "a" && screen == Screen::Access && !accessState.Account.Username.empty()) {
    return openGrantForm(Action::Grant, std::nullopt);
  }
  if (name == "esc") {
    screen = Screen::List;
    action = Action::List;
    scroll = 0;
    clearMessage();
  } else if (name == "q") {
    return term::Quit();
  }
  return {};
}

term::Cmd Model::accessMessage(const term::Msg& msg) {
  busy = false;
  if (const auto* loaded = std::any_cast<accessLoadedMsg>(&msg)) {
    if (loaded->err) {
      setErrorMessage("error.details", loaded->err);
      return {};
    }
    accessState = loaded->state;
    desired.clear();
    for (const service::Grant& g : accessState.Grants) {
      if (g.Managed && std::find(desired.begin(), desired.end(), g.Spec) == desired.end()) {
        desired.push_back(g.Spec);
      }
    }
  }
  return {};
}

bool Model::accessDirty() const {
  std::vector<service::GrantSpec> current;
  for (const service::Grant& g : accessState.Grants) {
    if (g.Managed && std::find(current.begin(), current.end(), g.Spec) == current.end()) {
      current.push_back(g.Spec);
    }
  }
  if (current.size() != desired.size()) {
    return true;
  }
  return std::any_of(current.begin(), current.end(), [&](const service::GrantSpec& s) {
    return std::find(desired.begin(), desired.end(), s) == desired.end();
  });
}

}  // namespace tessary::tui
