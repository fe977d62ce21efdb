// The workflow form: its keys (picking, submitting a field, going back) and
// its layout, one field at a time with the steps and the request beside it
// on wide screens.
#include <algorithm>

#include "core/unicode_text.h"
#include "term/key.h"
#include "term/layout.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {

// Handles the form's keys and draws it. FormKey sends Enter to SubmitField, Esc to FormBack, and
// whatever it doesn't handle itself to InputFallback. SubmitField stores one field's text in the
// model and either moves on at once or starts a check that runs as a command, with validating_step
// marking it as running. FormBack picks the earlier screen or step from action, step and the
// issuance flags. FormView adds the steps and the request preview only when there is room for
// both.
term::Cmd Model::FormKey(const term::Key& key, const std::string& name) {
  if ((key.code == term::keys::kSpace || name == "tab") && MultiNamespaceField()) {
    ToggleNamespace();
    return {};
  }
  if (name == "up" || name == "down") {
    MovePicker(name == "up" ? -1 : 1);
    return {};
  }
  if (name == "tab") {
    const std::vector<std::string> list = Candidates();
    auto it = std::find(list.begin(), list.end(), input.Value());
    // Tab starts from the candidate equal to the typed text, and from the first one when nothing
    // matches.
    ChooseCandidate(it == list.end() ? 0 : static_cast<int>(it - list.begin()));
    return {};
  }
  if (name == "enter") {
    return SubmitField();
  }
  if (name == "esc" || name == "ctrl+b") {
    return FormBack();
  }
  if (name == "ctrl+u") {
    if (MultiNamespaceField()) {
      namespace_checked.clear();
    }
    ResetValidation();
    input.Reset();
    picker_browsing = false;
    SyncSelection();
    return {};
  }
  return InputFallback(key);
}

term::Cmd Model::SubmitField() {
  const std::optional<Field> f = FocusedField();
  if (!f) {
    return {};
  }
  if (MultiNamespaceField()) {
    Expected<std::string> joined = NamespaceValue();
    if (!joined) {
      const Error& err = joined.error();
      SetMessage([err](const Model& m) { return m.ValidationDescription(err); });
      return {};
    }
    input.SetValue(*joined);
  }
  const std::string text = std::string(TrimAsciiSpace(input.Value()));
  // Save runs on a copy, so a rejected value leaves this model as it was. The copy replaces the
  // model only when the field needs no further check.
  Model saved = *this;
  if (Error err = saved.Save(f->key, text)) {
    SetMessage([err](const Model& m) { return m.ValidationDescription(err); });
    return {};
  }
  if (!NeedsStepValidation(f->key, text)) {
    *this = std::move(saved);
    return AdvanceField();
  }
  // Enter pressed again while a check is running starts no second one.
  if (validating_step) {
    return {};
  }
  validating_step = true;
  ++step_validation_id;
  SetMessage([](const Model&) { return std::string(); });
  return WithSpinner(ValidateStep(f->key, text));
}

term::Cmd Model::FormBack() {
  ResetValidation();
  // The order of these tests matters: the issuance cases must come before the plain step back, or
  // step 2 or 3 would just be decremented instead of returning to the account list or the shared
  // grants.
  if (action == Action::kIssue && account_adding && issue_names && !issue_names->empty() && step == 2) {
    screen = Screen::kIssueAccounts;
    loading = false;
    return {};
  }
  if (issue_editing && step == 0) {
    issue_editing = false;
    action = Action::kIssue;
    screen = Screen::kIssueGrants;
    step = 3;
    loading = false;
    scroll = 0;
    return {};
  }
  if (action == Action::kIssue && options.grants && step == 3) {
    screen = Screen::kIssueGrants;
    loading = false;
    scroll = 0;
    return {};
  }
  if (step > 0) {
    --step;
    return Focus();
  }
  if (action == Action::kGrant || action == Action::kReplace || action == Action::kCheck) {
    screen = Screen::kAccess;
    action = Action::kAccess;
    loading = false;
    scroll = 0;
    ClearMessage();
    return {};
  }
  screen = Screen::kHome;
  loading = false;
  scroll = 0;
  return {};
}

std::string Model::FormView(int w, int h) const {
  // The two side boxes and their gaps take 30 + 2 + 2 + 30 = 64 columns, so at the minimum width
  // of 112 the field still gets 48.
  if (w < 112 || h < 24) {
    return FieldView(w, h);
  }
  const Theme t = Palette();
  return term::JoinHorizontal(term::kTop, {Box(StepsView(24), 30, false, t), "  ", FieldView(w - 64, h), "  ",
                                           Box(PreviewView(24), 30, false, t)});
}

std::string Model::PreviewView(int w) const {
  if (action == Action::kIssue && issue_names && !issue_names->empty()) {
    return BatchPreviewColumn(w);
  }
  const Theme t = Palette();
  std::string out = Heading(Wrapped(VisualText("preview.request"), w), t.text) + "\n";
  const auto row = [&](std::string_view key, std::string_view value) {
    out += "\n" + Label(Wrapped(Text(key), w), t.muted) + "\n" +
           Wrapped(value.empty() ? "—" : std::string(value), w);
  };
  row("field.context", context_name.empty() ? Text("context.current") : context_name);
  row("field.namespace", options.namespace_name);
  if (issue_names) {
    std::string names;
    for (const std::string& n : *issue_names) {
      names += (names.empty() ? "" : ", ") + n;
    }
    row("column.user", names);
  } else {
    row("column.user", options.username);
  }
  if (action == Action::kIssue) {
    row("field.duration", options.duration);
  }
  if (IsAccessForm(action) && !issue_editing) {
    out += "\n" + AccessPreview(w);
  }
  return out;
}

}  // namespace tessary::tui
