// The keys of the access workspace, its review and its result, and the
// answers of the four workspace commands (load, plan, apply, check).
#include <algorithm>

#include "term/key.h"
#include "term/sanitize.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

// The username is the sign of a loaded account: it is empty until a load has succeeded, and a
// failed reload leaves the earlier state in place.
bool Loaded(const Model& m) { return !m.access_state.account.username.empty(); }

// An error text from the cluster, safe to draw and to keep in a message.
std::string ShownError(const Model& m, const Error& err) {
  return term::Sanitize(m.ErrorDescription(err), term::SanitizeKeep::kLineBreaksAndTabs);
}

}  // namespace

// Handles the review and result screens itself and passes keys of the workspace to WorkspaceKey.
// Leaving the review changes neither the draft nor the cluster; only Enter there starts the apply.
term::Cmd Model::AccessKey(const term::Key& key) {
  const std::string name = KeyName(key);
  if (screen == Screen::kAccessReview) {
    if (name == "enter" && access_plan) {
      busy = true;
      // Raised before the command is built, so answers to earlier commands no longer match in
      // AccessMessage.
      ++access_generation;
      return WithSpinner(ApplyAccess());
    }
    if (name == "esc" || name == "ctrl+b") {
      screen = Screen::kAccess;
      scroll = 0;
    }
    return {};
  }
  if (screen == Screen::kAccessResult) {
    if (name == "enter") {
      screen = Screen::kAccess;
      // The state held here was read before the apply, so the workspace is loaded again instead of
      // being shown as it was.
      return ReloadAccess();
    }
    if (name == "esc" || name == "ctrl+b") {
      screen = Screen::kList;
      action = Action::kList;
      scroll = 0;
      ClearMessage();
    } else if (name == "q") {
      return term::Quit();
    }
    return {};
  }
  return WorkspaceKey(name);
}

// Edits act on the draft in `desired`; the cluster is reached only through the commands returned
// here. Keys that need an account do nothing until Loaded holds, and keys that would lose staged
// changes show a message instead.
term::Cmd Model::WorkspaceKey(const std::string& name) {
  const std::vector<AccessRow> rows = AccessRows();
  // At least 0, so with no rows the cursor stays at 0 instead of becoming -1.
  const int last = std::max(static_cast<int>(rows.size()) - 1, 0);
  const std::optional<AccessRow> row = SelectedAccessRow();
  if (name == "a" && Loaded(*this)) {
    return OpenGrantForm(Action::kGrant, std::nullopt);
  }
  if (name == "c" && Loaded(*this)) {
    return OpenCheckForm();
  }
  if ((name == "e" || name == "d") && row) {
    // Only managed rows can be replaced or toggled; any other row is just shown, and the key
    // answers with a message.
    if (!row->managed) {
      SetMessage([](const Model& m) { return m.Text("access.read_only"); });
      return {};
    }
    if (name == "e") {
      return OpenGrantForm(Action::kReplace, row->spec);
    }
    ToggleGrant(*row);
    return {};
  }
  if (name == "j" || name == "down") {
    grant_menu = std::min(grant_menu + 1, last);
  } else if (name == "k" || name == "up") {
    grant_menu = std::max(grant_menu - 1, 0);
  } else if (name == "q") {
    return term::Quit();
  } else if (name == "r") {
    // Revoking leaves the workspace, so staged changes must be applied or discarded first.
    if (AccessDirty()) {
      SetMessage([](const Model& m) { return m.Text("access.revoke_dirty"); });
    } else if (Loaded(*this)) {
      action = Action::kRevoke;
      // The UID of the loaded account goes along with the revocation, as a name alone could also
      // match an account created again later.
      revoke_uid = access_state.account.uid;
      summary_parent = Screen::kAccess;
      // One past the last field index, since the form has nothing to fill in here and the summary
      // comes directly.
      step = static_cast<int>(Fields().size());
      screen = Screen::kSummary;
      scroll = 0;
      ClearMessage();
    }
  } else if (name == "v" && Loaded(*this)) {
    // The credentials screen works on a ManagedAccount, so one is put together from the loaded
    // state without another read of the cluster.
    service::ManagedAccount account;
    account.namespace_name = access_state.account.namespace_name;
    account.username = access_state.account.username;
    account.uid = access_state.account.uid;
    account.created = access_state.created;
    account.expiry = access_state.expiry;
    account.credentials = access_state.credentials;
    account.credential_error = access_state.credential_error;
    account.invalid_credentials = access_state.invalid_credentials;
    credential_parent = Screen::kAccess;
    credential_account = std::move(account);
    credential_menu = 0;
    screen = Screen::kCredentials;
    scroll = 0;
  } else if (name == "x") {
    // Sets the draft back to the managed grants already loaded; no command runs.
    desired = CurrentManagedSpecs();
    grant_menu = 0;
    SetMessage([](const Model& m) { return m.Text("access.discarded"); });
  } else if (name == "esc" || name == "ctrl+b") {
    if (AccessDirty()) {
      SetMessage([](const Model& m) { return m.Text("access.staged"); });
    } else {
      screen = Screen::kList;
      action = Action::kList;
      scroll = 0;
      ClearMessage();
    }
  } else if (name == "enter") {
    // Tested before planning: with the cursor on an unmanaged row, Enter only shows a message,
    // even if other rows have staged changes.
    if (row && !row->managed) {
      SetMessage([](const Model& m) { return m.Text("access.external_confirm"); });
    } else if (Loaded(*this)) {
      busy = true;
      ++access_generation;
      return WithSpinner(PlanAccess());
    }
  } else if (name == "ctrl+r") {
    // A load replaces `desired` in AccessMessage, which would silently drop the staged changes.
    if (AccessDirty()) {
      SetMessage([](const Model& m) { return m.Text("access.refresh_dirty"); });
      return {};
    }
    return ReloadAccess();
  }
  return {};
}

// Starts a load under a new generation. Both paths pass a UID where one is known, so the load is
// tied to that account and not just to its name.
term::Cmd Model::ReloadAccess() {
  busy = true;
  ++access_generation;
  if (Loaded(*this)) {
    const service::AccountRef& a = access_state.account;
    return WithSpinner(LoadAccess(a.namespace_name, a.username, a.uid));
  }
  // The first load failed, so no account was read: reload the account the
  // workspace was opened for, pinned to the UID it was listed with.
  std::string uid;
  // If the account is not in the list, `uid` stays empty and the load has only the namespace and
  // name to go by.
  for (const service::ManagedAccount& a : accounts) {
    if (a.namespace_name == options.namespace_name && a.username == options.username) {
      uid = a.uid;
      break;
    }
  }
  return WithSpinner(LoadAccess(options.namespace_name, options.username, uid));
}

term::Cmd Model::AccessMessage(const term::Msg& msg) {
  // An answer counts only if it carries the latest number: with access_generation at 5, an answer
  // numbered 4 is dropped. The check comes before any member is changed, so a stale answer cannot
  // clear `busy` while a newer command is still running.
  const auto current = [&](int gen) { return gen == access_generation; };
  if (const auto* m = std::any_cast<AccessLoadedMsg>(&msg)) {
    if (!current(m->generation)) {
      return {};
    }
  } else if (const auto* p = std::any_cast<AccessPlannedMsg>(&msg)) {
    if (!current(p->generation)) {
      return {};
    }
  } else if (const auto* a = std::any_cast<AccessAppliedMsg>(&msg)) {
    if (!current(a->generation)) {
      return {};
    }
  } else if (const auto* c = std::any_cast<AccessCheckedMsg>(&msg)) {
    if (!current(c->generation)) {
      return {};
    }
  }
  loading = false;
  busy = false;
  scroll = 0;
  action = Action::kAccess;
  if (const auto* m = std::any_cast<AccessLoadedMsg>(&msg)) {
    screen = Screen::kAccess;
    ClearMessage();
    // A check result describes the state before this load, so it is cleared even when the load
    // failed.
    check_result.clear();
    check_result_locales = LocalizedText();
    if (m->err) {
      const Error err = m->err;
      // The error is copied into the function because the message it came in is gone by the time
      // the text is drawn.
      SetMessage([err](const Model& x) { return x.Text("error.details", ShownError(x, err)); });
      return {};
    }
    access_state = m->state;
    // The draft starts again from the state just stored, and a plan made against the earlier state
    // is dropped with it.
    desired = CurrentManagedSpecs();
    grant_menu = 0;
    access_plan.reset();
    return {};
  }
  if (const auto* m = std::any_cast<AccessPlannedMsg>(&msg)) {
    screen = Screen::kAccess;
    if (m->err) {
      const Error err = m->err;
      SetMessage([err](const Model& x) { return x.Text("error.details", ShownError(x, err)); });
      return {};
    }
    access_plan = std::make_shared<const service::AccessPlan>(m->plan);
    screen = Screen::kAccessReview;
    ClearMessage();
    return {};
  }
  if (const auto* m = std::any_cast<AccessCheckedMsg>(&msg)) {
    screen = Screen::kAccess;
    const service::CheckResult result = m->result;
    const Error err = m->err;
    // The text is built per locale and the current one picked from it. A failed check is shown
    // here as well, not through SetMessage.
    check_result_locales = Localized([result, err](const Model& x) { return x.CheckText(result, err); });
    check_result = At(check_result_locales, locale);
    return {};
  }
  if (const auto* m = std::any_cast<AccessAppliedMsg>(&msg)) {
    // A failed apply also ends on the result screen: the report comes first, then the error, then
    // the hint to reload, so changes made before the failure stay visible.
    screen = Screen::kAccessResult;
    result_error = static_cast<bool>(m->err);
    const service::AccessReport report = m->report;
    const Error err = m->err;
    SetMessage([report, err](const Model& x) {
      std::string out = x.ReportDescription(report);
      if (err) {
        out += "\n\n" + x.Text("error.details", ShownError(x, err));
      }
      return out + "\n\n" + x.Text("access.reload");
    });
  }
  return {};
}

}  // namespace tessary::tui
