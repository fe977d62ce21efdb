// The candidates of the focused field: filtered by what was typed, walked
// with the arrow keys without losing the typed query, completed with Tab.
#include <algorithm>

#include "i18n/catalog.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

// Supplies the candidate list of the focused field and the texts shown beside it. Candidates
// combines the suggestions, the accounts being issued and the typed query; MovePicker and
// ChooseCandidate step through that list by writing the chosen entry into the input. Because this
// overwrites what was typed, picker_query, picker_all and picker_value remember the query, whether
// the list was unfiltered, and the entry last written. Candidates uses them to keep the list
// steady while browsing, until the input is edited. The remaining methods turn a value and its key
// into labels and status texts.
std::string Lower(std::string_view s) {
  std::string out(s);
  // Taking the byte as unsigned char matters: a negative char passed to tolower is undefined
  // behaviour, and bytes of UTF-8 names can be negative.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

int PositionOf(const std::vector<std::string>& list, std::string_view text) {
  auto it = std::find(list.begin(), list.end(), text);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

bool Contains(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

std::vector<std::string> Filter(const std::vector<std::string>& list, std::string_view query) {
  const std::string q = Lower(query);
  std::vector<std::string> out;
  for (const std::string& entry : list) {
    const std::string e = Lower(entry);
    std::size_t at = 0;
    bool match = true;
    for (char c : q) {
      // Each character is searched for after the previous hit, so "kbs" matches "kube-system" at
      // positions 0, 2 and 5, while "bb" fails for want of a second b.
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

// A true result also guarantees that issue_names holds a value, which Candidates and InputStatus
// rely on when they dereference it.
bool Model::ChoosingIssueAccounts() const {
  if (screen != Screen::kForm || action != Action::kIssue || !issue_names) {
    return false;
  }
  const std::optional<Field> f = FocusedField();
  return f && f->key == "username";
}

std::vector<std::string> Model::Candidates() const {
  const std::optional<Field> f = FocusedField();
  if (!f) {
    return {};
  }
  const std::string& text = input.Value();
  if (MultiNamespaceField()) {
    // Two or more typed names are a list being entered, not a search.
    Expected<std::vector<std::string>> typed = ParseNamespaces(text);
    // An empty input or an unfinished, invalid name fails to parse and is still used as a search
    // query.
    if (!typed || typed->size() <= 1) {
      return Filter(suggestions, text);
    }
    return suggestions;
  }
  std::vector<std::string> source = suggestions;
  if (ChoosingIssueAccounts()) {
    // Accounts already chosen come first, followed by the suggestions not among them, so no chosen
    // account is listed twice.
    source = *issue_names;
    for (const std::string& s : suggestions) {
      if (!Contains(*issue_names, s)) {
        source.push_back(s);
      }
    }
  }
  // A field without custom input has no search, so its whole list stays visible whatever the input
  // holds.
  if (!f->custom) {
    return source;
  }
  // While browsing, the input holds a candidate rather than the query. Filtering by it would
  // shrink the list to entries matching that candidate and leave the arrows little to move
  // through.
  if (picker_browsing && text == picker_value) {
    return picker_all ? source : Filter(source, picker_query);
  }
  // A value the field already has is not treated as a search, so its alternatives stay visible
  // until the text changes.
  if (text == Value(f->key)) {
    return source;
  }
  return Filter(source, text);
}

void Model::SyncSelection() {
  // Outside the namespace picker, -1 means the input equals no candidate exactly, case included.
  selected = MultiNamespaceField() ? 0 : PositionOf(Candidates(), input.Value());
}

void Model::MovePicker(int delta) {
  const std::vector<std::string> list = Candidates();
  const int last = static_cast<int>(list.size()) - 1;
  if (MultiNamespaceField()) {
    // Only the highlight moves here; the input keeps the search text, since names are checked
    // separately by ToggleNamespace.
    selected = list.empty() ? 0 : std::clamp(selected + delta, 0, last);
    return;
  }
  if (list.empty()) {
    selected = -1;
    return;
  }
  const int i = PositionOf(list, input.Value());
  // The step starts from the input's text, not from selected. Without a match, moving up enters at
  // the last entry and moving down at the first. The ends do not wrap: in a list of 5, position 4
  // plus 1 stays 4.
  ChooseCandidate(i < 0 ? (delta < 0 ? last : 0) : std::clamp(i + delta, 0, last));
}

void Model::ChooseCandidate(int index) {
  ResetValidation();
  // Read before the browsing state and the input change, because index refers to the list as it
  // stands now.
  const std::vector<std::string> list = Candidates();
  if (index < 0 || index >= static_cast<int>(list.size())) {
    return;
  }
  // The query is stored only when browsing begins or after an edit. Typing "pro" and pressing down
  // twice keeps "pro" as the query, although the input has since held a candidate. picker_all
  // records that the text was the field's own value, in which case the list was not filtered.
  if (!picker_browsing || input.Value() != picker_value) {
    picker_query = input.Value();
    const std::optional<Field> f = FocusedField();
    picker_all = f && picker_query == Value(f->key);
  }
  picker_browsing = true;
  picker_value = list[static_cast<std::size_t>(index)];
  input.SetValue(picker_value);
  input.CursorEnd();
  selected = index;
}

// The first matching case wins: running work and fetch errors hide anything said about the text
// itself, and a pending namespace is reported as such even if it is also suggested.
std::string Model::InputStatus(const Field& f) const {
  std::string t = input.Value();
  const bool issuing = action == Action::kIssue || issue_editing;
  if (validating_step) {
    return Text("step.validating");
  }
  if (loading) {
    return Text("picker.status_loading");
  }
  if (!fetch_error.empty()) {
    return Text("picker.status_unavailable");
  }
  if (t.empty()) {
    return Text("picker.status_empty");
  }
  if (issuing && f.key == "role-namespace" && t == pending_namespace) {
    return Text("namespace.pending_status");
  }
  if (ChoosingIssueAccounts() && Contains(*issue_names, t)) {
    return Text("account.already_selected");
  }
  if (Contains(suggestions, t)) {
    return Text(f.key == "duration" ? "picker.status_preset" : "picker.status_existing");
  }
  if (action == Action::kIssue && (f.key == "namespace" || f.key == "username")) {
    return Text("picker.status_create");
  }
  // Reached only for text that is not among the suggestions. Username and namespace count here for
  // a revocation, whereas issuing reports them as to be created just above.
  if (f.key == "role" || f.key == "context" || f.key == "clusterrole" || f.key == "role-namespace" ||
      f.key == "operation-namespace" ||
      (action == Action::kRevoke && (f.key == "username" || f.key == "namespace"))) {
    return Text("picker.status_validate");
  }
  return Text("picker.status_input");
}

std::string Model::ChoiceLabel(std::string_view key, std::string_view v) const {
  if (key == "role-namespace" && !pending_namespace.empty() && v == pending_namespace &&
      (action == Action::kIssue || issue_editing)) {
    return Text("namespace.pending_choice", std::string(v));
  }
  if (key == "grant-scope" && (v == "cluster" || v == "namespace")) {
    return Text(v == "cluster" ? "choice.scope_cluster" : "choice.scope_namespace");
  }
  if (key == "api-group" && v.empty()) {
    return Text("choice.core");
  }
  // Any value other than "embed-ca" is labelled insecure.
  if (key == "tls") {
    return Text(v == "embed-ca" ? "choice.verify" : "choice.insecure");
  }
  return std::string(v);
}

namespace {

// The catalog text of `key`, or empty when the catalog has no such key (it
// then answers with the key itself).
std::string OptionalText(const Model& m, const std::string& key) {
  std::string t = m.Text(key);
  return t == key ? std::string() : t;
}

}  // namespace

// Only these keys have long descriptions; others return empty without a lookup. For tls and
// embed-ca the catalog key is "option.tls.embed-ca".
std::string Model::ChoiceDescription(std::string_view key, std::string_view v) const {
  if (key != "tls" && key != "mode" && key != "verb" && key != "grant-kind" && key != "grant-scope") {
    return "";
  }
  return OptionalText(*this, "option." + std::string(key) + "." + std::string(v));
}

std::string Model::ChoiceSummary(std::string_view key, std::string_view v) const {
  return OptionalText(*this, "option.short." + std::string(key) + "." + std::string(v));
}

std::string Model::AccountOptionStatus(const std::string& accountName) const {
  // Candidates lists chosen accounts and suggestions, so an entry that is not chosen came from the
  // suggestions and is shown as existing.
  if (!issue_names || !Contains(*issue_names, accountName)) {
    return "[" + Text("account.option_existing") + "]";
  }
  std::string status;
  auto state = issue_account_states.find(accountName);
  // A suggestion or a loaded state with a uid proves the account exists. A loaded state without a
  // uid means it will be created, and no state at all means it has not been checked yet.
  if (Contains(suggestions, accountName) ||
      (state != issue_account_states.end() && !state->second.account.uid.empty())) {
    status = Text("account.option_existing");
  } else if (state != issue_account_states.end()) {
    status = Text("account.option_create");
  } else {
    status = Text("batch.unchecked");
  }
  return "[" + Text("account.option_selected") + " · " + status + "]";
}

}  // namespace tessary::tui
