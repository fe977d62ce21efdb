// Key dispatch: the global keys, then the handler of the screen.
#include <algorithm>

#include "term/width.h"
#include "tui/model.h"

namespace tessary::tui {

void Model::scrollBody(bool down) {
  const auto [w, h] = contentSize();
  const int n = bodyView(w, h).lines() - 1;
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
    // A running batch account is cancelled and cleaned up before quitting,
    // so no reserved file is left half-written.
    return batchRunning ? stopBatch() : term::Quit();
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
  switch (screen) {
    case Screen::Kubeconfig:
      return kubeconfigKey(key);
    case Screen::Form: {
      const std::optional<Field> f = focusedField();
      if (name == "ctrl+k" && f && f->key == "context") {
        return openKubeconfig(Screen::Form, Error());
      }
      return formKey(key, name);
    }
    case Screen::Credentials:
      return credentialsKey(key);
    case Screen::IssueAccounts:
      return issueAccountsKey(key);
    case Screen::BatchReview:
    case Screen::BatchResult:
      return batchKey(key);
    case Screen::IssueGrants:
      return issueGrantsKey(key);
    case Screen::Access:
    case Screen::AccessReview:
    case Screen::AccessResult:
      return accessKey(key);
    case Screen::Home:
      return homeKey(name);
    case Screen::List:
      return listKey(name);
    case Screen::Summary:
      return summaryKey(name);
    case Screen::Result:
      return resultKey(name);
    case Screen::BatchCheck:
      // Only reached while busy; nothing to do.
      return inputFallback(key);
  }
  return inputFallback(key);
}

}  // namespace tessary::tui
