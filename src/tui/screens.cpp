#include "tui/screens.h"

#include <array>
#include <ostream>

namespace tessary::tui {
namespace {

constexpr std::array kScreens = {
    Screen::Home,        Screen::Form,          Screen::Kubeconfig,  Screen::Summary,    Screen::List,
    Screen::Credentials, Screen::Result,        Screen::IssueAccounts, Screen::IssueGrants, Screen::BatchCheck,
    Screen::BatchReview, Screen::BatchResult,   Screen::Access,      Screen::AccessReview, Screen::AccessResult,
};

constexpr std::array kActions = {
    Action::None,   Action::Issue, Action::List,    Action::Revoke,
    Action::Access, Action::Grant, Action::Replace, Action::Check,
};

}  // namespace

std::string_view name(Screen s) {
  switch (s) {
    case Screen::Home:
      return "home";
    case Screen::Form:
      return "form";
    case Screen::Kubeconfig:
      return "kubeconfig";
    case Screen::Summary:
      return "summary";
    case Screen::List:
      return "list";
    case Screen::Credentials:
      return "credentials";
    case Screen::Result:
      return "result";
    case Screen::IssueAccounts:
      return "issue-accounts";
    case Screen::IssueGrants:
      return "issue-grants";
    case Screen::BatchCheck:
      return "batch-check";
    case Screen::BatchReview:
      return "batch-review";
    case Screen::BatchResult:
      return "batch-result";
    case Screen::Access:
      return "access";
    case Screen::AccessReview:
      return "access-review";
    case Screen::AccessResult:
      return "access-result";
  }
  return "";
}

std::string_view name(Action a) {
  switch (a) {
    case Action::None:
      return "";
    case Action::Issue:
      return "issue";
    case Action::List:
      return "list";
    case Action::Revoke:
      return "revoke";
    case Action::Access:
      return "access";
    case Action::Grant:
      return "grant";
    case Action::Replace:
      return "replace";
    case Action::Check:
      return "check";
  }
  return "";
}

std::optional<Screen> screenNamed(std::string_view n) {
  for (Screen s : kScreens) {
    if (name(s) == n) {
      return s;
    }
  }
  return std::nullopt;
}

std::optional<Action> actionNamed(std::string_view n) {
  for (Action a : kActions) {
    if (name(a) == n) {
      return a;
    }
  }
  return std::nullopt;
}

bool isAccessScreen(Screen s) {
  return s == Screen::Access || s == Screen::AccessReview || s == Screen::AccessResult;
}

bool isAccessForm(Action a) { return a == Action::Grant || a == Action::Replace || a == Action::Check; }

std::ostream& operator<<(std::ostream& out, Screen s) { return out << name(s); }
std::ostream& operator<<(std::ostream& out, Action a) { return out << '"' << name(a) << '"'; }

}  // namespace tessary::tui
