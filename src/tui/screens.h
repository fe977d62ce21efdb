#pragma once

// The screens of the UI and the workflows that lead through them. Both are
// closed sets: every switch over them names each value, so a new screen or
// workflow that is not handled everywhere fails to compile.

#include <iosfwd>
#include <optional>
#include <string_view>

namespace tessary::tui {

enum class Screen {
  kHome,
  kForm,
  kKubeconfig,
  kSummary,
  kList,
  kCredentials,
  kResult,
  kIssueAccounts,
  kIssueGrants,
  kBatchCheck,
  kBatchReview,
  kBatchResult,
  kAccess,
  kAccessReview,
  kAccessResult,
};

// The current workflow; kNone before the first choice on the home screen.
enum class Action {
  kNone,
  kIssue,
  kList,
  kRevoke,
  kAccess,
  kGrant,
  kReplace,
  kCheck,
};

// The short lower-case names people and tests know them by ("issue-grants",
// "batch-review"; "" for Action::kNone).
[[nodiscard]] std::string_view Name(Screen s);
[[nodiscard]] std::string_view Name(Action a);

// The screen or workflow of that name, if there is one.
[[nodiscard]] std::optional<Screen> ScreenNamed(std::string_view n);
[[nodiscard]] std::optional<Action> ActionNamed(std::string_view n);

// The access workspace and its review and result screens.
[[nodiscard]] bool IsAccessScreen(Screen s);

// The three forms opened from the access workspace or the issuance grant list.
[[nodiscard]] bool IsAccessForm(Action a);

std::ostream& operator<<(std::ostream& out, Screen s);
std::ostream& operator<<(std::ostream& out, Action a);

}  // namespace tessary::tui
