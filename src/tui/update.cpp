// Update: the one place the model changes. Messages first, then keys.
#include <algorithm>
#include <sstream>

#include "term/events.h"
#include "term/spinner.h"
#include "tui/model.h"

namespace tessary::tui {

// Starts the spinner along with the command. Handle passes later ticks on only while a running
// flag such as busy is set, so the caller's flag must be set by the time the first tick arrives.
term::Cmd Model::WithSpinner(term::Cmd cmd) const { return term::Batch(std::move(cmd), spinner.Tick()); }

// Besides ending the wait, this moves to a new id, so that a check still running for the old input
// can be told from a later one.
void Model::ResetValidation() {
  validating_step = false;
  ++step_validation_id;
}

// Dispatches on the type held in the message. The first match returns, and whatever no branch
// claims ends in InputFallback.
term::Cmd Model::Handle(const term::Msg& msg) {
  if (const auto* size = std::any_cast<term::WindowSize>(&msg)) {
    // A reported size of zero is raised to one cell. The scroll offset goes back to the top
    // because it counts lines, and those change with the width.
    width = std::max(size->width, 1);
    height = std::max(size->height, 1);
    scroll = 0;
    ResizeInput();
    return {};
  }
  if (const auto* bg = std::any_cast<term::BackgroundColor>(&msg)) {
    dark = bg->IsDark();
    ConfigureTheme();
    return {};
  }
  if (const auto* m = std::any_cast<OperatorLoadedMsg>(&msg)) {
    // An answer for a context or generation that has been left meanwhile is dropped, so a slow
    // reply cannot overwrite newer data.
    if (m->context_name == context_name && m->generation == generation) {
      operator_ = m->info;
      operator_unavailable = static_cast<bool>(m->err);
      ResizeInput();
    }
    return {};
  }
  if (const auto* m = std::any_cast<SuggestionsMsg>(&msg)) {
    return OnSuggestions(*m);
  }
  if (const auto* key = std::any_cast<term::Key>(&msg)) {
    return UpdateKey(*key);
  }
  if (const auto* paste = std::any_cast<term::Paste>(&msg)) {
    return OnPaste(*paste);
  }
  if (const auto* m = std::any_cast<StepValidatedMsg>(&msg)) {
    return StepValidated(*m);
  }
  if (const auto* tick = std::any_cast<term::SpinnerTick>(&msg)) {
    // The spinner turns only while something is running; an idle UI gets no
    // further ticks and so costs nothing.
    if (loading || busy || validating_step || batch_running) {
      return spinner.Update(*tick);
    }
    return {};
  }
  if (const auto* m = std::any_cast<AccountsLoadedMsg>(&msg)) {
    busy = false;
    scroll = 0;
    accounts = m->accounts;
    // The selection returns to the first entry, since the old index may lie past the end of the
    // new list.
    menu = 0;
    if (m->err) {
      SetErrorMessage("error.details", m->err);
    }
    return {};
  }
  if (const auto* m = std::any_cast<KubeconfigLoadedMsg>(&msg)) {
    return KubeconfigLoaded(*m);
  }
  if (const auto* m = std::any_cast<DoneMsg>(&msg)) {
    issue_result = m->issue;
    issue_revoke_command = m->revoke_command;
    busy = false;
    scroll = 0;
    result_error = static_cast<bool>(m->err);
    screen = Screen::kResult;
    // The order sets the precedence: localized text first, then a plain message if there is one,
    // and an error last.
    message_locales = m->localized;
    message = At(message_locales, locale);
    if (!m->message.empty()) {
      SetPlainMessage(m->message);
    }
    if (m->err) {
      SetErrorMessage("error.details", m->err);
    }
    return {};
  }
  if (const auto* m = std::any_cast<IssueAccessLoadedMsg>(&msg)) {
    busy = false;
    // With account names at hand the account list comes first; with none, or an empty set, the
    // grants open directly. The screen changes on failure too, and the error is shown there.
    screen = issue_names && !issue_names->empty() ? Screen::kIssueAccounts : Screen::kIssueGrants;
    loading = false;
    scroll = 0;
    issue_access_error = static_cast<bool>(m->err);
    access_state = m->state;
    issue_account_states = m->states;
    ClearMessage();
    if (m->err) {
      SetErrorMessage("issue.grants.load_error", m->err);
    }
    return {};
  }
  if (const auto* m = std::any_cast<RevealDoneMsg>(&msg)) {
    if (m->err) {
      SetErrorMessage("result.reveal_error", m->err);
    }
    return {};
  }
  // These messages are passed on whole, as the receiver sorts out the concrete type itself.
  if (msg.type() == typeid(AccessLoadedMsg) || msg.type() == typeid(AccessAppliedMsg) ||
      msg.type() == typeid(AccessPlannedMsg) || msg.type() == typeid(AccessCheckedMsg)) {
    return AccessMessage(msg);
  }
  if (msg.type() == typeid(BatchPlannedMsg) || msg.type() == typeid(BatchIssuedMsg)) {
    return BatchMessage(msg);
  }
  return InputFallback(msg);
}

term::Cmd Model::OnSuggestions(const SuggestionsMsg& m) {
  // Suggestions count only for the generation that asked for them and while the form is still
  // open.
  if (m.generation != generation || screen != Screen::kForm) {
    return {};
  }
  const std::optional<Field> f = FocusedField();
  const std::string key = f ? f->key : "";
  // Without a context to choose from the form cannot go on, so the kubeconfig screen opens
  // instead. A load error is handed to it; a merely empty list gets its own message afterwards.
  if (key == "context" && (m.err || m.values.empty())) {
    term::Cmd cmd = OpenKubeconfig(Screen::kHome, m.err);
    if (!m.err) {
      SetMessage([](const Model& x) { return x.Text("kubeconfig.empty"); });
    }
    return cmd;
  }
  loading = false;
  suggestions = m.values;
  ClearFetchError();
  if (m.err) {
    // The lambda holds its own copy of the error, so the text does not depend on the message
    // object.
    const Error err = m.err;
    fetch_error_locales =
        Localized([err](const Model& x) { return x.Text("error.suggestions", x.ErrorDescription(err)); });
    fetch_error = At(fetch_error_locales, locale);
  }
  if ((action == Action::kIssue || issue_editing) && key == "role-namespace") {
    pending_namespace = m.proposed_namespace;
  }
  // An untouched field starts with the server from the message, browsing the whole list with no
  // query. Text already typed is left alone.
  if ((key == "server" || key == "context") && input.Value().empty()) {
    picker_browsing = true;
    picker_all = true;
    picker_query.clear();
    picker_value = m.server;
    input.SetValue(m.server);
  }
  SyncSelection();
  return {};
}

// Fields that take several names accept a pasted list: any run of whitespace becomes one blank, so
// "a\n b\tc" goes in as "a b c". Pastes elsewhere take the ordinary input path.
term::Cmd Model::OnPaste(const term::Paste& paste) {
  const std::optional<Field> f = FocusedField();
  const bool names =
      screen == Screen::kForm && action == Action::kIssue && issue_names && f && f->key == "username";
  if (!(screen == Screen::kForm && MultiNamespaceField()) && !names) {
    return InputFallback(paste);
  }
  std::istringstream words(paste.text);
  std::string word, joined;
  while (words >> word) {
    joined += (joined.empty() ? "" : " ") + word;
  }
  term::Cmd cmd = input.Update(term::Paste{joined});
  ResetValidation();
  picker_browsing = false;
  SyncSelection();
  return cmd;
}

term::Cmd Model::InputFallback(const term::Msg& msg) {
  if (screen == Screen::kKubeconfig) {
    return UpdateKubeconfigInput(msg);
  }
  if (screen != Screen::kForm) {
    return {};
  }
  const std::optional<Field> f = FocusedField();
  // A field without custom input is filled by choosing, so typed text does not reach it.
  if (!f || !f->custom) {
    return {};
  }
  // Comparing the value before and after lets a message that only moves the cursor keep the
  // current validation and picker state.
  const std::string before = input.Value();
  term::Cmd cmd = input.Update(msg);
  if (input.Value() != before) {
    ResetValidation();
    picker_browsing = false;
    SyncSelection();
  }
  return cmd;
}

}  // namespace tessary::tui
