#pragma once

// The screens of the UI and the workflows that lead through them. Both are
// closed sets: every switch over them names each value, so a new screen or
// workflow that is not handled everywhere fails to compile.

#include <iosfwd>
#include <optional>
#include <string_view>

namespace tessary::tui {

enum class Screen {
  Home,
  Form,
  Kubeconfig,
  Summary,
  List,
  Credentials,
  Result,
  IssueAccounts,
  IssueGrants,
  BatchCheck,
  BatchReview,
  BatchResult,
  Access,
  AccessReview,
  AccessResult,
};

// The current workflow; None before the first choice on the home screen.
enum class Action {
  None,
  Issue,
  List,
  Revoke,
  Access,
  Grant,
  Replace,
  Check,
};

// The short lower-case names people and tests know them by ("issue-grants",
// "batch-review"; "" for Action::None).
[[nodiscard]] std::string_view name(Screen s);
[[nodiscard]] std::string_view name(Action a);

// The screen or workflow of that name, if there is one.
[[nodiscard]] std::optional<Screen> screenNamed(std::string_view n);
[[nodiscard]] std::optional<Action> actionNamed(std::string_view n);

// The access workspace and its review and result screens.
[[nodiscard]] bool isAccessScreen(Screen s);

// The three forms opened from the access workspace or the issuance grant list.
[[nodiscard]] bool isAccessForm(Action a);

std::ostream& operator<<(std::ostream& out, Screen s);
std::ostream& operator<<(std::ostream& out, Action a);

}  // namespace tessary::tui
