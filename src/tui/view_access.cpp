// The access workspace: the grant table of one account with its staged
// draft, the selected grant's details, the last permission check and the
// account actions.
#include <algorithm>

#include "displaytime/displaytime.h"
#include "term/sanitize.h"
#include "term/style.h"
#include "term/truncate.h"
#include "tui/account_views.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

// Adds a block after one empty line, unless the lines already end in a break.
void Section(std::vector<std::string>& lines, std::string block) {
  if (!lines.empty() && !lines.back().empty() && lines.back().back() != '\n') {
    lines.emplace_back();
  }
  lines.push_back(std::move(block));
}

// The table's column widths for a width: three columns up to 74 cells, the
// source from 75, the binding from 120.
std::vector<int> ColumnWidths(int w) {
  if (w >= 120) {
    // Columns and the two blanks after each fill the width exactly. At 120 cells the role gets 36:
    // 10 + 14 + 36 + 24 + 26 is 110, plus five gaps of two.
    return {10, 14, w - 84, 24, 26};
  }
  if (w > 74) {
    // At 75 cells the role column gets 15: 10 + 14 + 15 + 28 is 67, plus four gaps of two.
    return {10, 14, w - 60, 28};
  }
  // Below 31 cells the role width drops to zero or less; the cell is still padded to one, and
  // TableLine cuts the whole line to the width.
  return {10, 14, w - 30};
}

// One table line: each cell made safe to draw, cut to its column with "…" and padded (to at
// least one cell), two blanks after each, the whole cut to the width.
std::string TableLine(const std::vector<std::string>& cells, const std::vector<int>& widths, int w) {
  std::string line;
  for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
    line += TableCell(term::Sanitize(cells[i]), widths[i]) + "  ";
  }
  return term::Truncate(line, std::max(w, 1));
}

std::string SubjectText(const service::Subject& s) {
  // A service account is only unique within its namespace, so it reads "dev/ci"; other kinds show
  // the bare name.
  return s.kind == "ServiceAccount" ? s.namespace_name + "/" + s.name : s.name;
}

// Managed rows use the normal foreground and others the muted one. Selection adds a background to
// both, but accent and bold only to managed rows, so an external grant still looks different under
// the cursor.
term::Style GrantRowStyle(bool selected, const AccessRow& row, const Theme& t) {
  term::Style style = term::Style().Foreground(row.managed ? t.text : t.muted);
  if (selected) {
    style = style.Background(t.accent_soft);
    if (row.managed) {
      style = style.Foreground(t.accent).Bold();
    }
  }
  return style;
}

}  // namespace

// Only the listed statuses have a translation. Another one is returned as it came, instead of
// being turned into a key that may have no text.
std::string Model::StatusLabel(std::string_view status) const {
  static const std::vector<std::string_view> kTranslated = {"ADD",     "KEEP",   "REMOVE",     "EXTERNAL",
                                                            "ALLOWED", "DENIED", "UNAVAILABLE"};
  if (std::find(kTranslated.begin(), kTranslated.end(), status) == kTranslated.end()) {
    return std::string(status);
  }
  std::string key = "status.";
  for (const char c : status) {
    // Lower-cases ASCII letters without regard to the process locale: "KEEP" becomes the key
    // "status.keep".
    key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return Text(key);
}

std::string Model::SourceLabel(std::string_view source) const {
  if (source == service::kSourceExternal) {
    return Text("source.external");
  }
  if (source == service::kSourceLegacy) {
    return Text("source.legacy");
  }
  if (source == service::kSourceStaleAccountUID) {
    return Text("source.stale");
  }
  if (source == service::kSourceConflicting) {
    return Text("source.conflict");
  }
  // A source outside the known constants is shown by its own text, with characters unfit for the
  // terminal dealt with first.
  return term::Sanitize(source);
}

// Reads like "dev · ClusterRole/view"; for cluster scope the translated scope name takes the place
// of the namespace.
std::string Model::GrantDescription(const service::GrantSpec& spec) const {
  const std::string where =
      spec.scope == "cluster" ? Text("scope.cluster") : term::Sanitize(spec.namespace_name);
  return where + " · " + term::Sanitize(spec.role_kind) + "/" + term::Sanitize(spec.role_name);
}

// The long form for the details below the table. Matched subjects follow the source with their
// kind, as in "ServiceAccount/dev/ci, Group/ops", which the narrow table column leaves out.
std::string Model::RowSource(const AccessRow& row) const {
  std::string out = SourceLabel(row.source);
  std::string subjects;
  for (const service::Subject& s : row.matched_subjects) {
    subjects += (subjects.empty() ? "" : ", ") + s.kind + "/" +
                (s.kind == "ServiceAccount" ? s.namespace_name + "/" : std::string()) + s.name;
  }
  if (!subjects.empty()) {
    out += " · " + term::Sanitize(subjects);
  }
  return out;
}

std::string Model::RowBinding(const AccessRow& row) const {
  if (row.binding_name.empty()) {
    return "—";
  }
  // Cluster scope means a ClusterRoleBinding, which has no namespace; any other scope gives
  // "RoleBinding/dev/name".
  std::string ref = row.spec.scope == "cluster"
                        ? "ClusterRoleBinding/" + row.binding_name
                        : "RoleBinding/" + row.spec.namespace_name + "/" + row.binding_name;
  ref = term::Sanitize(ref);
  // An ADD row is only staged, so its binding is worded as planned rather than as existing.
  return row.status == "ADD" ? Text("access.binding_planned", ref) : ref;
}

// Returns the header line and at most visible rows; the header is not counted in visible.
std::string Model::AccessTable(const std::vector<AccessRow>& rows, int selectedIndex, int w,
                               int visible) const {
  const Theme t = Palette();
  const std::vector<int> widths = ColumnWidths(w);
  std::vector<std::string> titles = {Text("column.change"), Text("column.target"), Text("column.role"),
                                     Text("column.source"), Text("column.binding")};
  // Titles and cells are cut to the same number of columns, so in narrow tables source and binding
  // drop off together from header and rows.
  titles.resize(widths.size());
  std::vector<std::string> lines = {
      term::Style().Foreground(t.muted).Bold().Render(TableLine(titles, widths, w))};
  const int count = static_cast<int>(rows.size());
  // The window moves just far enough to keep the selection on its last row: index 7 with 5 visible
  // rows starts at 3 and shows rows 3 to 7. An index below visible starts at 0.
  const int first = selectedIndex >= visible ? selectedIndex - visible + 1 : 0;
  for (int i = first; i < count && i < first + visible; ++i) {
    const AccessRow& r = rows[static_cast<std::size_t>(i)];
    const bool selected = i == selectedIndex;
    // The subjects that matched say more than the source label, so the label fills the column only
    // when there are none.
    std::string source;
    for (const service::Subject& s : r.matched_subjects) {
      source += (source.empty() ? "" : ", ") + SubjectText(s);
    }
    if (source.empty()) {
      source = SourceLabel(r.source);
    }
    std::vector<std::string> cells = {
        (selected ? "› " : "  ") + StatusLabel(r.status),
        r.spec.scope == "cluster" ? Text("scope.cluster") : r.spec.namespace_name,
        r.spec.role_kind + "/" + r.spec.role_name,
        source,
        r.binding_name,
    };
    cells.resize(widths.size());
    lines.push_back(GrantRowStyle(selected, r, t).Render(TableLine(cells, widths, w)));
  }
  return JoinLines(lines);
}

// The parameters hide the model's own width and height: sizes here are those of the body area, not
// of the terminal. The text is built top down as a list of blocks and boxed at the end.
std::string Model::AccessView(int width, int height) const {
  const Theme t = Palette();
  // Text is wrapped six cells narrower than the box around it, and to at least one cell.
  const int c = std::max(width - 6, 1);
  // An empty username in the state means no account has been loaded. The view then stops after the
  // title and any message.
  const bool isLoaded = !access_state.account.username.empty();
  std::vector<std::string> lines;
  lines.push_back(
      Heading(Wrapped(VisualText("access.title_prefix") + term::Sanitize(options.username), c), t.text));
  if (isLoaded) {
    const service::AccountRef& a = access_state.account;
    lines.push_back(Label(
        Wrapped(term::Sanitize("system:serviceaccount:" + a.namespace_name + ":" + a.username), c), t.muted));
    lines.push_back(Label(term::Truncate("UID " + term::Sanitize(a.uid), c), t.muted));
    lines.push_back(Detail(Text("list.created"),
                           service::IsZero(access_state.created) ? Text("expiry.unknown")
                                                                 : displaytime::Format(access_state.created),
                           c));
    // CredentialOverview takes a ManagedAccount, so one is put together from the loaded state with
    // just the credential and expiry fields filled.
    service::ManagedAccount account;
    account.credentials = access_state.credentials;
    account.credential_error = access_state.credential_error;
    account.expiry = access_state.expiry;
    lines.push_back(CredentialOverview(*this, account, c, clock()));
    lines.push_back(ActionRow(c, {{"v", KeyLabel("credentials"), false}}));
  }
  if (!message.empty()) {
    Section(lines, Label(Wrapped(message, c), t.warning));
  }
  if (!isLoaded) {
    return Box(JoinLines(lines), width, false, t);
  }
  const std::vector<AccessRow> rows = AccessRows();
  const std::optional<AccessRow> row = SelectedAccessRow();
  if (row) {
    // The stored index may be out of date after rows have changed, hence the clamp. It needs at
    // least one row: with none the upper bound would be -1, below the lower one, which std::clamp
    // does not allow.
    const int index = std::clamp(grant_menu, 0, static_cast<int>(rows.size()) - 1);
    // Twenty lines are set aside for the rest of the view: a height of 25 leaves 5 rows, and a
    // height of 21 or less still shows one.
    Section(lines, AccessTable(rows, index, c, std::max(height - 20, 1)));
    lines.emplace_back();
    lines.push_back(Wrapped(Text("access.selected_prefix") + GrantDescription(row->spec), c));
    lines.push_back(Detail(Text("column.source"), RowSource(*row), c));
    lines.push_back(Detail(Text("column.binding"), RowBinding(*row), c));
    lines.push_back(Label(Wrapped("ID: " + term::Sanitize(row->id), c), t.muted));
    if (row->managed) {
      // The hint depends on the row's staged state: a REMOVE can be undone, an ADD cancelled, and
      // a kept grant removed. External rows get no such hint.
      const std::string hint = row->status == "REMOVE" ? "access.grant_undo_hint"
                               : row->status == "ADD"  ? "access.grant_cancel_hint"
                                                       : "access.grant_remove_hint";
      lines.push_back(Label(Wrapped(Text(hint), c), t.muted));
    }
  } else {
    Section(lines, Label(Wrapped(Text("access.empty"), c), t.muted));
  }
  if (!check_result.empty()) {
    Section(lines, Heading(Wrapped(VisualText("check.current"), c), t.accent) + "\n" +
                       Wrapped(term::Sanitize(Text("check.operation", operation.verb, operation.resource,
                                                   operation.namespace_name)),
                               c) +
                       "\n" + Wrapped(check_result, c));
  }
  lines = AppendBodyActions(lines, c);
  // True only with a row selected; an empty table falls back to the review hint.
  const bool external = row && !row->managed;
  Section(lines,
          Label(Wrapped(Text(external ? "access.external_confirm" : "access.review_hint"), c), t.muted));
  Section(lines, Heading(Wrapped(VisualText("access.account_actions"), c), t.warning));
  // Revoking the account is offered only while the draft has no staged changes.
  if (!AccessDirty()) {
    lines.push_back(ActionRow(c, {{"r", KeyLabel("revoke"), true}}));
  }
  Section(lines, Label(Wrapped(Text("access.account_delete_hint"), c), t.warning));
  return Box(JoinLines(lines), width, AccessDirty(), t);
}

}  // namespace tessary::tui
