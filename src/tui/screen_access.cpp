// The keys of the access workspace, its review and its result, and the
// answers of the four workspace commands (load, plan, apply, check).
#include <algorithm>

#include "term/key.h"
#include "term/sanitize.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

bool loaded(const Model& m) { return !m.accessState.account.username.empty(); }

// An error text from the cluster, safe to draw and to keep in a message.
std::string shownError(const Model& m, const Error& err) {
  return term::Sanitize(m.errorDescription(err), term::SanitizeKeep::kLineBreaksAndTabs);
}

}  // namespace

term::Cmd Model::accessKey(const term::Key& key) {
  const std::string name = keyName(key);
  if (screen == Screen::AccessReview) {
    if (name == "enter" && accessPlan) {
      busy = true;
      ++accessGeneration;
      return withSpinner(applyAccess());
    }
    if (name == "esc" || name == "ctrl+b") {
      screen = Screen::Access;
      scroll = 0;
    }
    return {};
  }
  if (screen == Screen::AccessResult) {
    if (name == "enter") {
      screen = Screen::Access;
      return reloadAccess();
    }
    if (name == "esc" || name == "ctrl+b") {
      screen = Screen::List;
      action = Action::List;
      scroll = 0;
      clearMessage();
    } else if (name == "q") {
      return term::Quit();
    }
    return {};
  }
  return workspaceKey(name);
}

term::Cmd Model::workspaceKey(const std::string& name) {
  const std::vector<AccessRow> rows = accessRows();
  const int last = std::max(static_cast<int>(rows.size()) - 1, 0);
  const std::optional<AccessRow> row = selectedAccessRow();
  if (name == "a" && loaded(*this)) {
    return openGrantForm(Action::Grant, std::nullopt);
  }
  if (name == "c" && loaded(*this)) {
    return openCheckForm();
  }
  if ((name == "e" || name == "d") && row) {
    if (!row->managed) {
      setMessage([](const Model& m) { return m.text("access.read_only"); });
      return {};
    }
    if (name == "e") {
      return openGrantForm(Action::Replace, row->spec);
    }
    toggleGrant(*row);
    return {};
  }
  if (name == "j" || name == "down") {
    grantMenu = std::min(grantMenu + 1, last);
  } else if (name == "k" || name == "up") {
    grantMenu = std::max(grantMenu - 1, 0);
  } else if (name == "q") {
    return term::Quit();
  } else if (name == "r") {
    if (accessDirty()) {
      setMessage([](const Model& m) { return m.text("access.revoke_dirty"); });
    } else if (loaded(*this)) {
      action = Action::Revoke;
      revokeUID = accessState.account.uid;
      summaryParent = Screen::Access;
      step = static_cast<int>(fields().size());
      screen = Screen::Summary;
      scroll = 0;
      clearMessage();
    }
  } else if (name == "v" && loaded(*this)) {
    service::ManagedAccount account;
    account.namespace_name = accessState.account.namespace_name;
    account.username = accessState.account.username;
    account.uid = accessState.account.uid;
    account.created = accessState.created;
    account.expiry = accessState.expiry;
    account.credentials = accessState.credentials;
    account.credential_error = accessState.credential_error;
    credentialParent = Screen::Access;
    credentialAccount = std::move(account);
    credentialMenu = 0;
    screen = Screen::Credentials;
    scroll = 0;
  } else if (name == "x") {
    desired = currentManagedSpecs();
    grantMenu = 0;
    setMessage([](const Model& m) { return m.text("access.discarded"); });
  } else if (name == "esc" || name == "ctrl+b") {
    if (accessDirty()) {
      setMessage([](const Model& m) { return m.text("access.staged"); });
    } else {
      screen = Screen::List;
      action = Action::List;
      scroll = 0;
      clearMessage();
    }
  } else if (name == "enter") {
    if (row && !row->managed) {
      setMessage([](const Model& m) { return m.text("access.external_confirm"); });
    } else if (loaded(*this)) {
      busy = true;
      ++accessGeneration;
      return withSpinner(planAccess());
    }
  } else if (name == "ctrl+r") {
    if (accessDirty()) {
      setMessage([](const Model& m) { return m.text("access.refresh_dirty"); });
      return {};
    }
    return reloadAccess();
  }
  return {};
}

term::Cmd Model::reloadAccess() {
  busy = true;
  ++accessGeneration;
  if (loaded(*this)) {
    const service::AccountRef& a = accessState.account;
    return withSpinner(loadAccess(a.namespace_name, a.username, a.uid));
  }
  // The first load failed, so no account was read: reload the account the
  // workspace was opened for, pinned to the UID it was listed with.
  std::string uid;
  for (const service::ManagedAccount& a : accounts) {
    if (a.namespace_name == options.namespace_name && a.username == options.username) {
      uid = a.uid;
      break;
    }
  }
  return withSpinner(loadAccess(options.namespace_name, options.username, uid));
}

term::Cmd Model::accessMessage(const term::Msg& msg) {
  const auto current = [&](int gen) { return gen == accessGeneration; };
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
  action = Action::Access;
  if (const auto* m = std::any_cast<AccessLoadedMsg>(&msg)) {
    screen = Screen::Access;
    clearMessage();
    checkResult.clear();
    checkResultLocales = LocalizedText();
    if (m->err) {
      const Error err = m->err;
      setMessage([err](const Model& x) { return x.text("error.details", shownError(x, err)); });
      return {};
    }
    accessState = m->state;
    desired = currentManagedSpecs();
    grantMenu = 0;
    accessPlan.reset();
    return {};
  }
  if (const auto* m = std::any_cast<AccessPlannedMsg>(&msg)) {
    screen = Screen::Access;
    if (m->err) {
      const Error err = m->err;
      setMessage([err](const Model& x) { return x.text("error.details", shownError(x, err)); });
      return {};
    }
    accessPlan = std::make_shared<const service::AccessPlan>(m->plan);
    screen = Screen::AccessReview;
    clearMessage();
    return {};
  }
  if (const auto* m = std::any_cast<AccessCheckedMsg>(&msg)) {
    screen = Screen::Access;
    const service::CheckResult result = m->result;
    const Error err = m->err;
    checkResultLocales = localized([result, err](const Model& x) { return x.checkText(result, err); });
    checkResult = At(checkResultLocales, locale);
    return {};
  }
  if (const auto* m = std::any_cast<AccessAppliedMsg>(&msg)) {
    screen = Screen::AccessResult;
    resultError = static_cast<bool>(m->err);
    const service::AccessReport report = m->report;
    const Error err = m->err;
    setMessage([report, err](const Model& x) {
      std::string out = x.reportDescription(report);
      if (err) {
        out += "\n\n" + x.text("error.details", shownError(x, err));
      }
      return out + "\n\n" + x.text("access.reload");
    });
  }
  return {};
}

}  // namespace tessary::tui
