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

// Collects the target namespaces of a namespaced grant and draws the picker for them. Toggling
// flips names in namespace_checked, taken from the highlighted candidate or, when there is no
// candidate, from the typed text. NamespaceValue merges the checked names with whatever is still
// in the input and passes them through ParseNamespaces, the parser the toggle also uses.
// DraftGrants expands the one grant_draft into a spec for each target that GrantNamespaces
// reports. The view changes none of this state and edits only a copy of the input.
std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    out += (out.empty() ? "" : ", ") + n;
  }
  return out;
}

}  // namespace

Expected<std::vector<std::string>> ParseNamespaces(std::string_view text) {
  // The same fields as an account-name list: blanks, "," and "，" separate,
  // every name is checked, repeats are dropped.
  std::string rest(text);
  // The rewritten copy serves only the emptiness test; the parser gets the original text. Input
  // such as ", ," turns into blanks here and fails with the namespace message.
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

bool Model::MultiNamespaceField() const {
  if (screen != Screen::kForm || (action != Action::kGrant && action != Action::kReplace)) {
    return false;
  }
  const std::optional<Field> f = FocusedField();
  return f && f->key == "role-namespace";
}

bool Model::IssueAllowsPendingNamespace() const {
  // A ClusterRole is cluster-scoped, so it can be referenced before the namespace exists; a Role
  // lives inside its namespace and cannot.
  return issue_editing && grant_draft.role_kind == "ClusterRole";
}

// Targets in grant_targets win over the draft's single namespace. With neither set the result is
// empty, and DraftGrants then yields no grant for a namespace scope.
std::vector<std::string> Model::GrantNamespaces() const {
  if (!grant_targets.empty()) {
    return grant_targets;
  }
  if (!grant_draft.namespace_name.empty()) {
    return {grant_draft.namespace_name};
  }
  return {};
}

std::vector<service::GrantSpec> Model::DraftGrants() const {
  // Outside the namespace scope the draft passes through whole, and any targets are ignored.
  if (grant_draft.scope != "namespace") {
    return {grant_draft};
  }
  std::vector<service::GrantSpec> out;
  for (const std::string& ns : GrantNamespaces()) {
    service::GrantSpec spec = grant_draft;
    spec.namespace_name = ns;
    // Specs are compared whole, so a namespace listed twice gives one grant: targets dev, qa, dev
    // yield two specs.
    if (std::find(out.begin(), out.end(), spec) == out.end()) {
      out.push_back(std::move(spec));
    }
  }
  return out;
}

void Model::ToggleNamespace() {
  std::vector<std::string> names;
  const std::vector<std::string> list = Candidates();
  if (!list.empty()) {
    // selected can be -1 or left over from a longer list. The clamp makes it valid, and the
    // emptiness test above keeps its upper bound from falling below zero.
    names.push_back(
        list[static_cast<std::size_t>(std::clamp(selected, 0, static_cast<int>(list.size()) - 1))]);
  } else {
    Expected<std::vector<std::string>> typed = ParseNamespaces(input.Value());
    if (!typed) {
      SetMessage([](const Model& m) { return m.Text("namespace.multi_error"); });
      return;
    }
    names = std::move(*typed);
  }
  // Each name flips on its own, so a typed list can check some and uncheck others: with dev
  // checked, "dev qa" leaves only qa.
  for (const std::string& n : names) {
    auto at = std::find(namespace_checked.begin(), namespace_checked.end(), n);
    if (at != namespace_checked.end()) {
      namespace_checked.erase(at);
    } else {
      namespace_checked.push_back(n);
    }
  }
  ResetValidation();
  // Clearing the query comes before the highlight is set: with an empty input Candidates returns
  // all suggestions in order, so a position in suggestions is also a position in the visible list.
  // A name that was typed but not suggested puts the highlight on row 0.
  input.Reset();
  picker_browsing = false;
  auto at = std::find(suggestions.begin(), suggestions.end(), names.back());
  selected = at == suggestions.end() ? 0 : static_cast<int>(at - suggestions.begin());
  ClearMessage();
}

Expected<std::string> Model::NamespaceValue() const {
  std::string joined = JoinNames(namespace_checked);
  const std::string typed = std::string(TrimAsciiSpace(input.Value()));
  // Text left in the input counts as names, even if it was meant as a search. With dev and qa
  // checked and "qa prod" typed, the parser sees "dev, qa, qa prod" and drops the second qa.
  // Nothing checked and nothing typed is an error.
  if (!typed.empty()) {
    joined += (joined.empty() ? "" : ", ") + typed;
  }
  Expected<std::vector<std::string>> names = ParseNamespaces(joined);
  if (!names) {
    return InputError("namespace.multi_error", names.error());
  }
  return JoinNames(*names);
}

std::string Model::NamespacePickerView(int width, int height) const {
  const Theme t = Palette();
  const int W = std::max(width - 6, 1);
  const int H = height;
  std::vector<std::string> lines;
  // Counts the line breaks of the text built so far: one between neighbouring blocks plus those
  // inside wrapped blocks. Three blocks, one of them wrapped onto two lines, give 2 + 1 = 3.
  const auto breaks = [&] {
    int n = lines.empty() ? 0 : static_cast<int>(lines.size()) - 1;
    for (const std::string& l : lines) {
      n += static_cast<int>(std::count(l.begin(), l.end(), '\n'));
    }
    return n;
  };
  // Puts an empty line before the block unless the text already ends in one or in a line break, so
  // optional notices never stack up double gaps.
  const auto spaced = [&](std::string block) {
    if (!lines.empty() && !lines.back().empty() && lines.back().back() != '\n') {
      lines.emplace_back();
    }
    lines.push_back(std::move(block));
  };

  lines.push_back(Heading(Wrapped(NumberedFieldTitle(VisualText("namespace.multi_title")), W), t.text));
  // On a height of 17 or less the hint moves below the list, leaving these lines to the
  // candidates.
  if (H > 17) {
    lines.push_back(Label(Wrapped(Text("namespace.multi_hint"), W), t.muted));
  }
  lines.push_back(Label(Wrapped(Text("namespace.search"), W), t.muted));
  // Width and placeholder are changed on a copy, so drawing leaves the model's input as it was.
  term::TextInput field = input;
  field.SetPlaceholder("");
  field.SetWidth(std::max(W - 4, 1));
  lines.push_back(term::Style().Background(t.accent_soft).Width(W).Render(term::Truncate(field.View(), W)));
  lines.push_back(Label(
      Wrapped(Text("namespace.selected_count", static_cast<int>(namespace_checked.size())), W), t.accent));
  // Namespace names come from the cluster and from pastes.
  const std::string checked = term::Sanitize(JoinNames(namespace_checked));
  if (!namespace_checked.empty()) {
    lines.push_back(term::Truncate(checked, W));
  }

  const std::vector<std::string> list = Candidates();
  const int n = static_cast<int>(list.size());
  // Must follow the blocks above, whose wrapped height it measures. With H = 20 and 5 breaks, 7
  // rows are shown; a tiny height still gets one row and a tall one at most 8.
  const int rows = std::clamp(H - breaks() - 8, 1, 8);
  const int cursor = n == 0 ? 0 : std::clamp(selected, 0, n - 1);
  // Scrolls just far enough to keep the cursor on the last row: cursor 9 with 8 rows starts at 2,
  // while cursor 3 starts at 0.
  const int first = std::max(cursor - rows + 1, 0);
  for (int i = first; i < n && i < first + rows; ++i) {
    const std::string& name = list[static_cast<std::size_t>(i)];
    const bool on =
        std::find(namespace_checked.begin(), namespace_checked.end(), name) != namespace_checked.end();
    lines.push_back(IndexedChoiceRow(
        i == cursor ? "› " : "  ",
        std::string(on ? "[x]" : "[ ]") + " " + term::Sanitize(ChoiceLabel("role-namespace", name)), "", i, n,
        W, i == cursor));
  }
  if (n > rows) {
    lines.push_back(Label(Text("picker.range", first + 1, std::min(first + rows, n), n), t.muted));
  }
  if (validating_step) {
    lines.push_back(spinner.View() + " " + Text("step.validating"));
  } else if (loading) {
    lines.push_back(Label(Text("picker.status_loading"), t.muted));
  }
  lines = AppendBodyActions(std::move(lines), W);
  if (!fetch_error.empty()) {
    spaced(Label(Wrapped(fetch_error, W), t.warning));
  }
  if (!message.empty()) {
    spaced(Label(Wrapped(message, W), t.warning));
  }
  if (IssueAllowsPendingNamespace()) {
    spaced(Label(Wrapped(Text("namespace.multi_pending"), W), t.muted));
  }
  if (H <= 17) {
    spaced(Label(Wrapped(Text("namespace.multi_hint"), W), t.muted));
  }
  // The line near the top was cut to one row, so a selection too wide for it is repeated here in
  // full.
  if (term::StringWidth(checked) > W) {
    lines.push_back(Wrapped(checked, W));
  }
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    joined += (i > 0 ? "\n" : "") + lines[i];
  }
  return Box(joined, width, true, t);
}

}  // namespace tessary::tui
