// The target-namespace picker of the grant form: several namespaces checked
// from the suggestions, typed or pasted, confirmed together.
#include <algorithm>

#include "core/unicode_text.h"
#include "service/records/account_names.h"
#include "term/sanitize.h"
#include "term/style.h"
#include "term/truncate.h"
#include "term/width.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    out += (out.empty() ? "" : ", ") + n;
  }
  return out;
}

}  // namespace

Expected<std::vector<std::string>> parseNamespaces(std::string_view text) {
  // The same fields as an account-name list: blanks, "," and "，" separate,
  // every name is checked, repeats are dropped.
  std::string rest(text);
  for (const std::string_view separator : {",", "，"}) {
    for (std::size_t at = rest.find(separator); at != std::string::npos; at = rest.find(separator)) {
      rest.replace(at, separator.size(), " ");
    }
  }
  if (rest.find_first_not_of(" \t\r\n\v\f") == std::string::npos) {
    return Error::New("select at least one target namespace");
  }
  return service::ParseAccountNames(text);
}

bool Model::multiNamespaceField() const {
  if (screen != Screen::Form || (action != Action::Grant && action != Action::Replace)) {
    return false;
  }
  const std::optional<Field> f = focusedField();
  return f && f->key == "role-namespace";
}

bool Model::issueAllowsPendingNamespace() const {
  return issueEditing && grantDraft.role_kind == "ClusterRole";
}

std::vector<std::string> Model::grantNamespaces() const {
  if (!grantTargets.empty()) {
    return grantTargets;
  }
  if (!grantDraft.namespace_name.empty()) {
    return {grantDraft.namespace_name};
  }
  return {};
}

std::vector<service::GrantSpec> Model::draftGrants() const {
  if (grantDraft.scope != "namespace") {
    return {grantDraft};
  }
  std::vector<service::GrantSpec> out;
  for (const std::string& ns : grantNamespaces()) {
    service::GrantSpec spec = grantDraft;
    spec.namespace_name = ns;
    if (std::find(out.begin(), out.end(), spec) == out.end()) {
      out.push_back(std::move(spec));
    }
  }
  return out;
}

void Model::toggleNamespace() {
  std::vector<std::string> names;
  const std::vector<std::string> list = candidates();
  if (!list.empty()) {
    names.push_back(
        list[static_cast<std::size_t>(std::clamp(selected, 0, static_cast<int>(list.size()) - 1))]);
  } else {
    Expected<std::vector<std::string>> typed = parseNamespaces(input.Value());
    if (!typed) {
      setMessage([](const Model& m) { return m.text("namespace.multi_error"); });
      return;
    }
    names = std::move(*typed);
  }
  for (const std::string& n : names) {
    auto at = std::find(namespaceChecked.begin(), namespaceChecked.end(), n);
    if (at != namespaceChecked.end()) {
      namespaceChecked.erase(at);
    } else {
      namespaceChecked.push_back(n);
    }
  }
  resetValidation();
  input.Reset();
  pickerBrowsing = false;
  auto at = std::find(suggestions.begin(), suggestions.end(), names.back());
  selected = at == suggestions.end() ? 0 : static_cast<int>(at - suggestions.begin());
  clearMessage();
}

Expected<std::string> Model::namespaceValue() const {
  std::string joined = joinNames(namespaceChecked);
  const std::string typed = std::string(TrimAsciiSpace(input.Value()));
  if (!typed.empty()) {
    joined += (joined.empty() ? "" : ", ") + typed;
  }
  Expected<std::vector<std::string>> names = parseNamespaces(joined);
  if (!names) {
    return inputError("namespace.multi_error", names.error());
  }
  return joinNames(*names);
}

std::string Model::namespacePickerView(int width, int height) const {
  const Theme t = palette();
  const int W = std::max(width - 6, 1);
  const int H = height;
  std::vector<std::string> lines;
  const auto breaks = [&] {
    int n = lines.empty() ? 0 : static_cast<int>(lines.size()) - 1;
    for (const std::string& l : lines) {
      n += static_cast<int>(std::count(l.begin(), l.end(), '\n'));
    }
    return n;
  };
  const auto spaced = [&](std::string block) {
    if (!lines.empty() && !lines.back().empty() && lines.back().back() != '\n') {
      lines.emplace_back();
    }
    lines.push_back(std::move(block));
  };

  lines.push_back(heading(wrapped(numberedFieldTitle(visualText("namespace.multi_title")), W), t.text));
  if (H > 17) {
    lines.push_back(label(wrapped(text("namespace.multi_hint"), W), t.muted));
  }
  lines.push_back(label(wrapped(text("namespace.search"), W), t.muted));
  term::TextInput field = input;
  field.SetPlaceholder("");
  field.SetWidth(std::max(W - 4, 1));
  lines.push_back(term::Style().Background(t.accentSoft).Width(W).Render(term::Truncate(field.View(), W)));
  lines.push_back(label(
      wrapped(text("namespace.selected_count", static_cast<int>(namespaceChecked.size())), W), t.accent));
  // Namespace names come from the cluster and from pastes.
  const std::string checked = term::Sanitize(joinNames(namespaceChecked));
  if (!namespaceChecked.empty()) {
    lines.push_back(term::Truncate(checked, W));
  }

  const std::vector<std::string> list = candidates();
  const int n = static_cast<int>(list.size());
  const int rows = std::clamp(H - breaks() - 8, 1, 8);
  const int cursor = n == 0 ? 0 : std::clamp(selected, 0, n - 1);
  const int first = std::max(cursor - rows + 1, 0);
  for (int i = first; i < n && i < first + rows; ++i) {
    const std::string& name = list[static_cast<std::size_t>(i)];
    const bool on =
        std::find(namespaceChecked.begin(), namespaceChecked.end(), name) != namespaceChecked.end();
    lines.push_back(indexedChoiceRow(
        i == cursor ? "› " : "  ",
        std::string(on ? "[x]" : "[ ]") + " " + term::Sanitize(choiceLabel("role-namespace", name)), "", i, n,
        W, i == cursor));
  }
  if (n > rows) {
    lines.push_back(label(text("picker.range", first + 1, std::min(first + rows, n), n), t.muted));
  }
  if (validatingStep) {
    lines.push_back(spinner.View() + " " + text("step.validating"));
  } else if (loading) {
    lines.push_back(label(text("picker.status_loading"), t.muted));
  }
  lines = appendBodyActions(std::move(lines), W);
  if (!fetchError.empty()) {
    spaced(label(wrapped(fetchError, W), t.warning));
  }
  if (!message.empty()) {
    spaced(label(wrapped(message, W), t.warning));
  }
  if (issueAllowsPendingNamespace()) {
    spaced(label(wrapped(text("namespace.multi_pending"), W), t.muted));
  }
  if (H <= 17) {
    spaced(label(wrapped(text("namespace.multi_hint"), W), t.muted));
  }
  if (term::StringWidth(checked) > W) {
    lines.push_back(wrapped(checked, W));
  }
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    joined += (i > 0 ? "\n" : "") + lines[i];
  }
  return box(joined, width, true, t);
}

}  // namespace tessary::tui
