// Key dispatch: the global keys, then the handler of the screen.
#include <algorithm>

#include "term/width.h"
#include "tui/model.h"

namespace tessary::tui {

// Moves by half the content height, at least one line, and stops where the last line reaches the
// bottom. With 50 lines and a height of 20 the step is 10 and the furthest offset 30, so 25 goes
// to 30. A body that fits has a furthest offset of 0.
void Model::ScrollBody(bool down) {
  const auto [w, h] = ContentSize();
  const int n = BodyView(w, h).Lines() - 1;
  int stepLines = std::max(h / 2, 1);
  if (!down) {
    stepLines = -stepLines;
  }
  const int last = std::max(n + 1 - h, 0);
  scroll = std::clamp(scroll + stepLines, 0, last);
}

term::Cmd Model::UpdateKey(const term::Key& key) {
  const std::string name = KeyName(key);
  if (name == "ctrl+c") {
    // A running batch account is cancelled and cleaned up before quitting,
    // so no reserved file is left half-written.
    return batch_running ? StopBatch() : term::Quit();
  }
  if (name == "f2") {
    ToggleLanguage();
    return {};
  }
  // The order matters: Ctrl+C and F2 are handled above, so stopping and switching language work
  // during a running command, while the keys below are dropped.
  if (busy) {
    return {};
  }
  if (name == "f1") {
    show_help = !show_help;
    scroll = 0;
    return {};
  }
  // Comes before the help check so that paging also works with the help page open. While
  // grant_empty_confirm is set the key is swallowed without scrolling.
  if (name == "pgdown" || name == "pgup") {
    if (!grant_empty_confirm) {
      ScrollBody(name == "pgdown");
    }
    return {};
  }
  // Open help swallows the remaining keys, so the screen behind it cannot react to them.
  if (show_help) {
    if (name == "esc") {
      show_help = false;
      scroll = 0;
    }
    return {};
  }
  switch (screen) {
    case Screen::kKubeconfig:
      return KubeconfigKey(key);
    case Screen::kForm: {
      const std::optional<Field> f = FocusedField();
      // Ctrl+K opens the kubeconfig screen only from the context field; on other fields it goes on
      // to FormKey.
      if (name == "ctrl+k" && f && f->key == "context") {
        return OpenKubeconfig(Screen::kForm, Error());
      }
      return FormKey(key, name);
    }
    case Screen::kCredentials:
      return CredentialsKey(key);
    case Screen::kIssueAccounts:
      return IssueAccountsKey(key);
    case Screen::kBatchReview:
    case Screen::kBatchResult:
      return BatchKey(key);
    case Screen::kIssueGrants:
      return IssueGrantsKey(key);
    case Screen::kAccess:
    case Screen::kAccessReview:
    case Screen::kAccessResult:
      return AccessKey(key);
    case Screen::kHome:
      return HomeKey(name);
    case Screen::kList:
      return ListKey(name);
    case Screen::kSummary:
      return SummaryKey(name);
    case Screen::kResult:
      return ResultKey(name);
    case Screen::kBatchCheck:
      // Only reached while busy; nothing to do.
      return InputFallback(key);
  }
  return InputFallback(key);
}

}  // namespace tessary::tui
