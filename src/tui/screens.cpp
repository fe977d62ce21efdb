/*
 * Maps the screens and workflows of the UI to short text names and back, and tells which of them
 * belong to account access. The two Name switches are the single source of the names: the reverse
 * lookups walk a table of values and compare each one's Name, so both directions agree. Nothing
 * here holds state. A new value needs a switch case and a table entry.
 */
#include "tui/screens.h"

#include <array>
#include <ostream>

namespace tessary::tui {
namespace {

// The compiler does not check this table against the enum: a screen left out still has a name, but
// ScreenNamed cannot find it.
constexpr std::array kScreens = {
    Screen::kHome,        Screen::kForm,         Screen::kKubeconfig,   Screen::kSummary,
    Screen::kList,        Screen::kCredentials,  Screen::kResult,       Screen::kIssueAccounts,
    Screen::kIssueGrants, Screen::kBatchCheck,   Screen::kBatchReview,  Screen::kBatchResult,
    Screen::kAccess,      Screen::kAccessReview, Screen::kAccessResult,
};

constexpr std::array kActions = {
    Action::kNone,   Action::kIssue, Action::kList,    Action::kRevoke,
    Action::kAccess, Action::kGrant, Action::kReplace, Action::kCheck,
};

}  // namespace

std::string_view Name(Screen s) {
  switch (s) {
    case Screen::kHome:
      return "home";
    case Screen::kForm:
      return "form";
    case Screen::kKubeconfig:
      return "kubeconfig";
    case Screen::kSummary:
      return "summary";
    case Screen::kList:
      return "list";
    case Screen::kCredentials:
      return "credentials";
    case Screen::kResult:
      return "result";
    case Screen::kIssueAccounts:
      return "issue-accounts";
    case Screen::kIssueGrants:
      return "issue-grants";
    case Screen::kBatchCheck:
      return "batch-check";
    case Screen::kBatchReview:
      return "batch-review";
    case Screen::kBatchResult:
      return "batch-result";
    case Screen::kAccess:
      return "access";
    case Screen::kAccessReview:
      return "access-review";
    case Screen::kAccessResult:
      return "access-result";
  }
  // Each enumerator returns above, so only a value cast from outside the enum gets here. Without a
  // default case the compiler can warn about an unhandled one.
  return "";
}

std::string_view Name(Action a) {
  switch (a) {
    case Action::kNone:
      return "";
    case Action::kIssue:
      return "issue";
    case Action::kList:
      return "list";
    case Action::kRevoke:
      return "revoke";
    case Action::kAccess:
      return "access";
    case Action::kGrant:
      return "grant";
    case Action::kReplace:
      return "replace";
    case Action::kCheck:
      return "check";
  }
  return "";
}

std::optional<Screen> ScreenNamed(std::string_view n) {
  for (Screen s : kScreens) {
    if (Name(s) == n) {
      return s;
    }
  }
  return std::nullopt;
}

// An empty name finds Action::kNone, whereas ScreenNamed("") finds nothing, since no screen has an
// empty name.
std::optional<Action> ActionNamed(std::string_view n) {
  for (Action a : kActions) {
    if (Name(a) == n) {
      return a;
    }
  }
  return std::nullopt;
}

bool IsAccessScreen(Screen s) {
  return s == Screen::kAccess || s == Screen::kAccessReview || s == Screen::kAccessResult;
}

bool IsAccessForm(Action a) { return a == Action::kGrant || a == Action::kReplace || a == Action::kCheck; }

std::ostream& operator<<(std::ostream& out, Screen s) { return out << Name(s); }
// The quotes keep Action::kNone visible, as "" rather than as no output.
std::ostream& operator<<(std::ostream& out, Action a) { return out << '"' << Name(a) << '"'; }

}  // namespace tessary::tui
