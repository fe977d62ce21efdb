// Update: the one place the model changes. Messages first, then keys.
#include <algorithm>
#include <sstream>

#include "term/events.h"
#include "term/spinner.h"
#include "tui/model.h"

namespace tessary::tui {

term::Cmd Model::withSpinner(term::Cmd cmd) const { return term::Batch(std::move(cmd), spinner.Tick()); }

void Model::resetValidation() {
  validatingStep = false;
  ++stepValidationID;
}

term::Cmd Model::update(const term::Msg& msg) {
  if (const auto* size = std::any_cast<term::WindowSize>(&msg)) {
    width = std::max(size->width, 1);
    height = std::max(size->height, 1);
    scroll = 0;
    resizeInput();
    return {};
  }
  if (const auto* bg = std::any_cast<term::BackgroundColor>(&msg)) {
    dark = bg->IsDark();
    configureTheme();
    return {};
  }
  if (const auto* m = std::any_cast<OperatorLoadedMsg>(&msg)) {
    if (m->contextName == contextName && m->generation == generation) {
      operator_ = m->info;
      operatorUnavailable = static_cast<bool>(m->err);
      resizeInput();
    }
    return {};
  }
  if (const auto* m = std::any_cast<SuggestionsMsg>(&msg)) {
    return onSuggestions(*m);
  }
  if (const auto* key = std::any_cast<term::Key>(&msg)) {
    return updateKey(*key);
  }
  if (const auto* paste = std::any_cast<term::Paste>(&msg)) {
    return onPaste(*paste);
  }
  if (const auto* m = std::any_cast<StepValidatedMsg>(&msg)) {
    return stepValidated(*m);
  }
  if (const auto* tick = std::any_cast<term::SpinnerTick>(&msg)) {
    // The spinner turns only while something is running; an idle UI gets no
    // further ticks and so costs nothing.
    if (loading || busy || validatingStep || batchRunning) {
      return spinner.Update(*tick);
    }
    return {};
  }
  if (const auto* m = std::any_cast<AccountsLoadedMsg>(&msg)) {
    busy = false;
    scroll = 0;
    accounts = m->accounts;
    menu = 0;
    if (m->err) {
      setErrorMessage("error.details", m->err);
    }
    return {};
  }
  if (const auto* m = std::any_cast<KubeconfigLoadedMsg>(&msg)) {
    return kubeconfigLoaded(*m);
  }
  if (const auto* m = std::any_cast<DoneMsg>(&msg)) {
    issueResult = m->issue;
    issueRevokeCommand = m->revokeCommand;
    busy = false;
    scroll = 0;
    resultError = static_cast<bool>(m->err);
    screen = Screen::Result;
    messageLocales = m->localized;
    message = At(messageLocales, locale);
    if (!m->message.empty()) {
      setPlainMessage(m->message);
    }
    if (m->err) {
      setErrorMessage("error.details", m->err);
    }
    return {};
  }
  if (const auto* m = std::any_cast<IssueAccessLoadedMsg>(&msg)) {
    busy = false;
    screen = issueNames && !issueNames->empty() ? Screen::IssueAccounts : Screen::IssueGrants;
    loading = false;
    scroll = 0;
    issueAccessError = static_cast<bool>(m->err);
    accessState = m->state;
    issueAccountStates = m->states;
    clearMessage();
    if (m->err) {
      setErrorMessage("issue.grants.load_error", m->err);
    }
    return {};
  }
  if (const auto* m = std::any_cast<RevealDoneMsg>(&msg)) {
    if (m->err) {
      setErrorMessage("result.reveal_error", m->err);
    }
    return {};
  }
  if (msg.type() == typeid(AccessLoadedMsg) || msg.type() == typeid(AccessAppliedMsg) ||
      msg.type() == typeid(AccessPlannedMsg) || msg.type() == typeid(AccessCheckedMsg)) {
    return accessMessage(msg);
  }
  if (msg.type() == typeid(BatchPlannedMsg) || msg.type() == typeid(BatchIssuedMsg)) {
    return batchMessage(msg);
  }
  return inputFallback(msg);
}

term::Cmd Model::onSuggestions(const SuggestionsMsg& m) {
  if (m.generation != generation || screen != Screen::Form) {
    return {};
  }
  const std::optional<Field> f = focusedField();
  const std::string key = f ? f->key : "";
  if (key == "context" && (m.err || m.values.empty())) {
    term::Cmd cmd = openKubeconfig(Screen::Home, m.err);
    if (!m.err) {
      setMessage([](const Model& x) { return x.text("kubeconfig.empty"); });
    }
    return cmd;
  }
  loading = false;
  suggestions = m.values;
  clearFetchError();
  if (m.err) {
    const Error err = m.err;
    fetchErrorLocales =
        localized([err](const Model& x) { return x.text("error.suggestions", x.errorDescription(err)); });
    fetchError = At(fetchErrorLocales, locale);
  }
  if ((action == Action::Issue || issueEditing) && key == "role-namespace") {
    pendingNamespace = m.proposedNamespace;
  }
  if ((key == "server" || key == "context") && input.Value().empty()) {
    pickerBrowsing = true;
    pickerAll = true;
    pickerQuery.clear();
    pickerValue = m.server;
    input.SetValue(m.server);
  }
  syncSelection();
  return {};
}

term::Cmd Model::onPaste(const term::Paste& paste) {
  const std::optional<Field> f = focusedField();
  const bool names =
      screen == Screen::Form && action == Action::Issue && issueNames && f && f->key == "username";
  if (!(screen == Screen::Form && multiNamespaceField()) && !names) {
    return inputFallback(paste);
  }
  std::istringstream words(paste.text);
  std::string word, joined;
  while (words >> word) {
    joined += (joined.empty() ? "" : " ") + word;
  }
  term::Cmd cmd = input.Update(term::Paste{joined});
  resetValidation();
  pickerBrowsing = false;
  syncSelection();
  return cmd;
}

term::Cmd Model::inputFallback(const term::Msg& msg) {
  if (screen == Screen::Kubeconfig) {
    return updateKubeconfigInput(msg);
  }
  if (screen != Screen::Form) {
    return {};
  }
  const std::optional<Field> f = focusedField();
  if (!f || !f->custom) {
    return {};
  }
  const std::string before = input.Value();
  term::Cmd cmd = input.Update(msg);
  if (input.Value() != before) {
    resetValidation();
    pickerBrowsing = false;
    syncSelection();
  }
  return cmd;
}

}  // namespace tessary::tui
