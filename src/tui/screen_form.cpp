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

term::Cmd Model::formKey(const term::Key& key, const std::string& name) {
  if ((key.code == term::keys::kSpace || name == "tab") && multiNamespaceField()) {
    toggleNamespace();
    return {};
  }
  if (name == "up" || name == "down") {
    movePicker(name == "up" ? -1 : 1);
    return {};
  }
  if (name == "tab") {
    const std::vector<std::string> list = candidates();
    auto it = std::find(list.begin(), list.end(), input.Value());
    chooseCandidate(it == list.end() ? 0 : static_cast<int>(it - list.begin()));
    return {};
  }
  if (name == "enter") {
    return submitField();
  }
  if (name == "esc" || name == "ctrl+b") {
    return formBack();
  }
  if (name == "ctrl+u") {
    if (multiNamespaceField()) {
      namespaceChecked.clear();
    }
    resetValidation();
    input.Reset();
    pickerBrowsing = false;
    syncSelection();
    return {};
  }
  return inputFallback(key);
}

term::Cmd Model::submitField() {
  const std::optional<Field> f = focusedField();
  if (!f) {
    return {};
  }
  if (multiNamespaceField()) {
    Expected<std::string> joined = namespaceValue();
    if (!joined) {
      const Error err = joined.error();
      setMessage([err](const Model& m) { return m.validationDescription(err); });
      return {};
    }
    input.SetValue(*joined);
  }
  const std::string text = std::string(TrimAsciiSpace(input.Value()));
  Model saved = *this;
  if (Error err = saved.save(f->key, text)) {
    setMessage([err](const Model& m) { return m.validationDescription(err); });
    return {};
  }
  if (!needsStepValidation(f->key, text)) {
    *this = std::move(saved);
    return advanceField();
  }
  if (validatingStep) {
    return {};
  }
  validatingStep = true;
  ++stepValidationID;
  setMessage([](const Model&) { return std::string(); });
  return withSpinner(validateStep(f->key, text));
}

term::Cmd Model::formBack() {
  resetValidation();
  if (action == Action::Issue && accountAdding && issueNames && !issueNames->empty() && step == 2) {
    screen = Screen::IssueAccounts;
    loading = false;
    return {};
  }
  if (issueEditing && step == 0) {
    issueEditing = false;
    action = Action::Issue;
    screen = Screen::IssueGrants;
    step = 3;
    loading = false;
    scroll = 0;
    return {};
  }
  if (action == Action::Issue && options.grants && step == 3) {
    screen = Screen::IssueGrants;
    loading = false;
    scroll = 0;
    return {};
  }
  if (step > 0) {
    --step;
    return focus();
  }
  if (action == Action::Grant || action == Action::Replace || action == Action::Check) {
    screen = Screen::Access;
    action = Action::Access;
    loading = false;
    scroll = 0;
    clearMessage();
    return {};
  }
  screen = Screen::Home;
  loading = false;
  scroll = 0;
  return {};
}

std::string Model::formView(int w, int h) const {
  if (w < 112 || h < 24) {
    return fieldView(w, h);
  }
  const Theme t = palette();
  return term::JoinHorizontal(term::kTop, {box(stepsView(24), 30, false, t), "  ", fieldView(w - 64, h), "  ",
                                           box(previewView(24), 30, false, t)});
}

std::string Model::previewView(int w) const {
  if (action == Action::Issue && issueNames && !issueNames->empty()) {
    return batchPreviewColumn(w);
  }
  const Theme t = palette();
  std::string out = heading(wrapped(visualText("preview.request"), w), t.text) + "\n";
  const auto row = [&](std::string_view key, std::string_view value) {
    out += "\n" + label(wrapped(text(key), w), t.muted) + "\n" +
           wrapped(value.empty() ? "—" : std::string(value), w);
  };
  row("field.context", contextName.empty() ? text("context.current") : contextName);
  row("field.namespace", options.namespace_name);
  if (issueNames) {
    std::string names;
    for (const std::string& n : *issueNames) {
      names += (names.empty() ? "" : ", ") + n;
    }
    row("column.user", names);
  } else {
    row("column.user", options.username);
  }
  if (action == Action::Issue) {
    row("field.duration", options.duration);
  }
  if (isAccessForm(action) && !issueEditing) {
    out += "\n" + accessPreview(w);
  }
  return out;
}

}  // namespace tessary::tui
