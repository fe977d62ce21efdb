// Key dispatch: the global keys, then the handler of the screen.
#include <algorithm>

#include "term/width.h"
#include "tui/model.h"

namespace tessary::tui {

void Model::scrollBody(bool down) {
  const auto [w, h] = contentSize();
  const std::string body = bodyView(w, h);
  const int n = static_cast<int>(std::count(body.begin(), body.end(), '\n'));
  int stepLines = std::max(h / 2, 1);
  if (!down) {
    stepLines = -stepLines;
  }
  const int last = std::max(n + 1 - h, 0);
  scroll = std::clamp(scroll + stepLines, 0, last);
}

term::Cmd Model::updateKey(const term::Key& key) {
  const std::string name = keyName(key);
  if (name == "ctrl+c") {
    return term::Quit();
  }
  if (name == "f2") {
    toggleLanguage();
    return {};
  }
  if (busy) {
    return {};
  }
  if (name == "f1") {
    showHelp = !showHelp;
    scroll = 0;
    return {};
  }
  if (name == "pgdown" || name == "pgup") {
    if (!grantEmptyConfirm) {
      scrollBody(name == "pgdown");
    }
    return {};
  }
  if (showHelp) {
    if (name == "esc") {
      showHelp = false;
      scroll = 0;
    }
    return {};
  }
  if (screen == "kubeconfig") {
    return kubeconfigKey(key);
  }
  if (screen == "form" && name == "ctrl+k") {
    const std::optional<field> f = focusedField();
    if (f && f->key == "context") {
      return openKubeconfig("form", Error());
    }
  }
  if (screen == "credentials") {
    return credentialsKey(key);
  }
  if (screen == "issue-accounts") {
    return issueAccountsKey(key);
  }
  if (screen == "batch-review" || screen == "batch-result") {
    return batchKey(key);
  }
  if (screen == "issue-grants") {
    return issueGrantsKey(key);
  }
  if (screen.rfind("access", 0) == 0) {
    return accessKey(key);
  }
  if (screen == "form") {
    return formKey(key, name);
  }
  if (screen == "home") {
    return homeKey(name);
  }
  if (screen == "list") {
    return listKey(name);
  }
  if (screen == "summary") {
    return summaryKey(name);
  }
  if (screen == "result") {
    return resultKey(name);
  }
  return inputFallback(key);
}

term::Cmd Model::homeKey(const std::string& name) {
  if (name == "up" || name == "left" || name == "k" || name == "h") {
    menu = (std::clamp(menu, 0, 2) + 2) % 3;
    return {};
  }
  if (name == "down" || name == "right" || name == "j" || name == "l") {
    menu = (std::clamp(menu, 0, 2) + 1) % 3;
    return {};
  }
  if (name == "1" || name == "2" || name == "3") {
    menu = name[0] - '1';
    return homeKey("enter");
  }
  if (name == "enter") {
    // The account list may leave its cursor past the three cards; Enter then
    // opens the first one rather than nothing.
    menu = std::clamp(menu, 0, 2);
    static const char* const kActions[] = {"issue", "list", "revoke"};
    action = kActions[menu];
    step = 0;
    options = initialOptions();
    pendingNamespace.clear();
    summaryParent.clear();
    revokeUID.clear();
    if (action == "issue") {
      startIssue();
    }
    return focus();
  }
  if (name == "q" || name == "esc") {
    return term::Quit();
  }
  return {};
}

term::Cmd Model::summaryKey(const std::string& name) {
  if (name == "enter") {
    busy = true;
    return withSpinner(apply());
  }
  if (name == "esc" || name == "ctrl+b") {
    if (!summaryParent.empty()) {
      screen = summaryParent;
      action = summaryParent;
      summaryParent.clear();
      scroll = 0;
      clearMessage();
      return {};
    }
    resetValidation();
    step = std::max(static_cast<int>(fields().size()) - 1, 0);
    return focus();
  }
  return {};
}

term::Cmd Model::resultKey(const std::string& name) {
  if (name == "enter" || name == "esc") {
    screen = "home";
    scroll = 0;
    clearMessage();
  } else if (name == "o") {
    return locateCredentialFile();
  } else if (name == "q") {
    return term::Quit();
  }
  return {};
}

}  // namespace tessary::tui
