// The candidates of the focused field: filtered by what was typed, walked
// with the arrow keys without losing the typed query, completed with Tab.
#include <algorithm>

#include "i18n/catalog.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

int positionOf(const std::vector<std::string>& list, std::string_view text) {
  auto it = std::find(list.begin(), list.end(), text);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

bool contains(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

std::vector<std::string> filter(const std::vector<std::string>& list, std::string_view query) {
  const std::string q = lower(query);
  std::vector<std::string> out;
  for (const std::string& entry : list) {
    const std::string e = lower(entry);
    std::size_t at = 0;
    bool match = true;
    for (char c : q) {
      at = e.find(c, at);
      if (at == std::string::npos) {
        match = false;
        break;
      }
      ++at;
    }
    if (match) {
      out.push_back(entry);
    }
  }
  return out;
}

bool Model::choosingIssueAccounts() const {
  if (screen != Screen::Form || action != Action::Issue || !issueNames) {
    return false;
  }
  const std::optional<Field> f = focusedField();
  return f && f->key == "username";
}

std::vector<std::string> Model::candidates() const {
  const std::optional<Field> f = focusedField();
  if (!f) {
    return {};
  }
  const std::string& text = input.Value();
  if (multiNamespaceField()) {
    // Two or more typed names are a list being entered, not a search.
    Expected<std::vector<std::string>> typed = parseNamespaces(text);
    if (!typed || typed->size() <= 1) {
      return filter(suggestions, text);
    }
    return suggestions;
  }
  std::vector<std::string> source = suggestions;
  if (choosingIssueAccounts()) {
    source = *issueNames;
    for (const std::string& s : suggestions) {
      if (!contains(*issueNames, s)) {
        source.push_back(s);
      }
    }
  }
  if (!f->custom) {
    return source;
  }
  if (pickerBrowsing && text == pickerValue) {
    return pickerAll ? source : filter(source, pickerQuery);
  }
  if (text == value(f->key)) {
    return source;
  }
  return filter(source, text);
}

void Model::syncSelection() {
  selected = multiNamespaceField() ? 0 : positionOf(candidates(), input.Value());
}

void Model::movePicker(int delta) {
  const std::vector<std::string> list = candidates();
  const int last = static_cast<int>(list.size()) - 1;
  if (multiNamespaceField()) {
    selected = list.empty() ? 0 : std::clamp(selected + delta, 0, last);
    return;
  }
  if (list.empty()) {
    selected = -1;
    return;
  }
  const int i = positionOf(list, input.Value());
  chooseCandidate(i < 0 ? (delta < 0 ? last : 0) : std::clamp(i + delta, 0, last));
}

void Model::chooseCandidate(int index) {
  resetValidation();
  const std::vector<std::string> list = candidates();
  if (index < 0 || index >= static_cast<int>(list.size())) {
    return;
  }
  if (!pickerBrowsing || input.Value() != pickerValue) {
    pickerQuery = input.Value();
    const std::optional<Field> f = focusedField();
    pickerAll = f && pickerQuery == value(f->key);
  }
  pickerBrowsing = true;
  pickerValue = list[static_cast<std::size_t>(index)];
  input.SetValue(pickerValue);
  input.CursorEnd();
  selected = index;
}

std::string Model::inputStatus(const Field& f) const {
  std::string t = input.Value();
  const bool issuing = action == Action::Issue || issueEditing;
  if (validatingStep) {
    return text("step.validating");
  }
  if (loading) {
    return text("picker.status_loading");
  }
  if (!fetchError.empty()) {
    return text("picker.status_unavailable");
  }
  if (t.empty()) {
    return text("picker.status_empty");
  }
  if (issuing && f.key == "role-namespace" && t == pendingNamespace) {
    return text("namespace.pending_status");
  }
  if (choosingIssueAccounts() && contains(*issueNames, t)) {
    return text("account.already_selected");
  }
  if (contains(suggestions, t)) {
    return text(f.key == "duration" ? "picker.status_preset" : "picker.status_existing");
  }
  if (action == Action::Issue && (f.key == "namespace" || f.key == "username")) {
    return text("picker.status_create");
  }
  if (f.key == "role" || f.key == "context" || f.key == "clusterrole" || f.key == "role-namespace" ||
      f.key == "operation-namespace" ||
      (action == Action::Revoke && (f.key == "username" || f.key == "namespace"))) {
    return text("picker.status_validate");
  }
  return text("picker.status_input");
}

std::string Model::choiceLabel(std::string_view key, std::string_view v) const {
  if (key == "role-namespace" && !pendingNamespace.empty() && v == pendingNamespace &&
      (action == Action::Issue || issueEditing)) {
    return text("namespace.pending_choice", std::string(v));
  }
  if (key == "grant-scope" && (v == "cluster" || v == "namespace")) {
    return text(v == "cluster" ? "choice.scope_cluster" : "choice.scope_namespace");
  }
  if (key == "api-group" && v.empty()) {
    return text("choice.core");
  }
  if (key == "tls") {
    return text(v == "embed-ca" ? "choice.verify" : "choice.insecure");
  }
  return std::string(v);
}

namespace {

// The catalog text of `key`, or empty when the catalog has no such key (it
// then answers with the key itself).
std::string optionalText(const Model& m, const std::string& key) {
  std::string t = m.text(key);
  return t == key ? std::string() : t;
}

}  // namespace

std::string Model::choiceDescription(std::string_view key, std::string_view v) const {
  if (key != "tls" && key != "mode" && key != "verb" && key != "grant-kind" && key != "grant-scope") {
    return "";
  }
  return optionalText(*this, "option." + std::string(key) + "." + std::string(v));
}

std::string Model::choiceSummary(std::string_view key, std::string_view v) const {
  return optionalText(*this, "option.short." + std::string(key) + "." + std::string(v));
}

std::string Model::accountOptionStatus(const std::string& accountName) const {
  if (!issueNames || !contains(*issueNames, accountName)) {
    return "[" + text("account.option_existing") + "]";
  }
  std::string status;
  auto state = issueAccountStates.find(accountName);
  if (contains(suggestions, accountName) ||
      (state != issueAccountStates.end() && !state->second.account.uid.empty())) {
    status = text("account.option_existing");
  } else if (state != issueAccountStates.end()) {
    status = text("account.option_create");
  } else {
    status = text("batch.unchecked");
  }
  return "[" + text("account.option_selected") + " · " + status + "]";
}

}  // namespace tessary::tui
