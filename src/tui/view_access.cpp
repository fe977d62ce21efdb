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
void section(std::vector<std::string>& lines, std::string block) {
  if (!lines.empty() && !lines.back().empty() && lines.back().back() != '\n') {
    lines.emplace_back();
  }
  lines.push_back(std::move(block));
}

// The table's column widths for a width: three columns up to 74 cells, the
// source from 75, the binding from 120.
std::vector<int> columnWidths(int w) {
  if (w >= 120) {
    return {10, 14, w - 84, 24, 26};
  }
  if (w > 74) {
    return {10, 14, w - 60, 28};
  }
  return {10, 14, w - 30};
}

// One table line: each cell made safe to draw, cut to its column with "…" and padded (to at
// least one cell), two blanks after each, the whole cut to the width.
std::string tableLine(const std::vector<std::string>& cells, const std::vector<int>& widths, int w) {
  std::string line;
  for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
    line += tableCell(term::Sanitize(cells[i]), widths[i]) + "  ";
  }
  return term::Truncate(line, std::max(w, 1));
}

std::string subjectText(const service::Subject& s) {
  return s.kind == "ServiceAccount" ? s.namespace_name + "/" + s.name : s.name;
}

term::Style grantRowStyle(bool selected, const AccessRow& row, const Theme& t) {
  term::Style style = term::Style().Foreground(row.managed ? t.text : t.muted);
  if (selected) {
    style = style.Background(t.accentSoft);
    if (row.managed) {
      style = style.Foreground(t.accent).Bold();
    }
  }
  return style;
}

}  // namespace

std::string Model::statusLabel(std::string_view status) const {
  static const std::vector<std::string_view> kTranslated = {"ADD",     "KEEP",   "REMOVE",     "EXTERNAL",
                                                            "ALLOWED", "DENIED", "UNAVAILABLE"};
  if (std::find(kTranslated.begin(), kTranslated.end(), status) == kTranslated.end()) {
    return std::string(status);
  }
  std::string key = "status.";
  for (const char c : status) {
    key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return text(key);
}

std::string Model::sourceLabel(std::string_view source) const {
  if (source == service::kSourceExternal) {
    return text("source.external");
  }
  if (source == service::kSourceLegacy) {
    return text("source.legacy");
  }
  if (source == service::kSourceStaleAccountUID) {
    return text("source.stale");
  }
  if (source == service::kSourceConflicting) {
    return text("source.conflict");
  }
  return term::Sanitize(source);
}

std::string Model::grantDescription(const service::GrantSpec& spec) const {
  const std::string where =
      spec.scope == "cluster" ? text("scope.cluster") : term::Sanitize(spec.namespace_name);
  return where + " · " + term::Sanitize(spec.role_kind) + "/" + term::Sanitize(spec.role_name);
}

std::string Model::rowSource(const AccessRow& row) const {
  std::string out = sourceLabel(row.source);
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

std::string Model::rowBinding(const AccessRow& row) const {
  if (row.binding_name.empty()) {
    return "—";
  }
  std::string ref = row.spec.scope == "cluster"
                        ? "ClusterRoleBinding/" + row.binding_name
                        : "RoleBinding/" + row.spec.namespace_name + "/" + row.binding_name;
  ref = term::Sanitize(ref);
  return row.Status == "ADD" ? text("access.binding_planned", ref) : ref;
}

std::string Model::accessTable(const std::vector<AccessRow>& rows, int selectedIndex, int w,
                               int visible) const {
  const Theme t = palette();
  const std::vector<int> widths = columnWidths(w);
  std::vector<std::string> titles = {text("column.change"), text("column.target"), text("column.role"),
                                     text("column.source"), text("column.binding")};
  titles.resize(widths.size());
  std::vector<std::string> lines = {
      term::Style().Foreground(t.muted).Bold().Render(tableLine(titles, widths, w))};
  const int count = static_cast<int>(rows.size());
  const int first = selectedIndex >= visible ? selectedIndex - visible + 1 : 0;
  for (int i = first; i < count && i < first + visible; ++i) {
    const AccessRow& r = rows[static_cast<std::size_t>(i)];
    const bool selected = i == selectedIndex;
    std::string source;
    for (const service::Subject& s : r.matched_subjects) {
      source += (source.empty() ? "" : ", ") + subjectText(s);
    }
    if (source.empty()) {
      source = sourceLabel(r.source);
    }
    std::vector<std::string> cells = {
        (selected ? "› " : "  ") + statusLabel(r.Status),
        r.spec.scope == "cluster" ? text("scope.cluster") : r.spec.namespace_name,
        r.spec.role_kind + "/" + r.spec.role_name,
        source,
        r.binding_name,
    };
    cells.resize(widths.size());
    lines.push_back(grantRowStyle(selected, r, t).Render(tableLine(cells, widths, w)));
  }
  return joinLines(lines);
}

std::string Model::accessView(int width, int height) const {
  const Theme t = palette();
  const int c = std::max(width - 6, 1);
  const bool isLoaded = !accessState.account.username.empty();
  std::vector<std::string> lines;
  lines.push_back(
      heading(wrapped(visualText("access.title_prefix") + term::Sanitize(options.username), c), t.text));
  if (isLoaded) {
    const service::AccountRef& a = accessState.account;
    lines.push_back(label(
        wrapped(term::Sanitize("system:serviceaccount:" + a.namespace_name + ":" + a.username), c), t.muted));
    lines.push_back(label(term::Truncate("UID " + term::Sanitize(a.uid), c), t.muted));
    lines.push_back(detail(text("list.created"),
                           service::IsZero(accessState.created) ? text("expiry.unknown")
                                                                : displaytime::Format(accessState.created),
                           c));
    service::ManagedAccount account;
    account.credentials = accessState.credentials;
    account.credential_error = accessState.credential_error;
    account.expiry = accessState.expiry;
    lines.push_back(credentialOverview(*this, account, c, clock()));
    lines.push_back(actionRow(c, {{"v", keyLabel("credentials"), false}}));
  }
  if (!message.empty()) {
    section(lines, label(wrapped(message, c), t.warning));
  }
  if (!isLoaded) {
    return box(joinLines(lines), width, false, t);
  }
  const std::vector<AccessRow> rows = accessRows();
  const std::optional<AccessRow> row = selectedAccessRow();
  if (row) {
    const int index = std::clamp(grantMenu, 0, static_cast<int>(rows.size()) - 1);
    section(lines, accessTable(rows, index, c, std::max(height - 20, 1)));
    lines.emplace_back();
    lines.push_back(wrapped(text("access.selected_prefix") + grantDescription(row->spec), c));
    lines.push_back(detail(text("column.source"), rowSource(*row), c));
    lines.push_back(detail(text("column.binding"), rowBinding(*row), c));
    lines.push_back(label(wrapped("ID: " + term::Sanitize(row->id), c), t.muted));
    if (row->managed) {
      const std::string hint = row->Status == "REMOVE" ? "access.grant_undo_hint"
                               : row->Status == "ADD"  ? "access.grant_cancel_hint"
                                                       : "access.grant_remove_hint";
      lines.push_back(label(wrapped(text(hint), c), t.muted));
    }
  } else {
    section(lines, label(wrapped(text("access.empty"), c), t.muted));
  }
  if (!checkResult.empty()) {
    section(lines, heading(wrapped(visualText("check.current"), c), t.accent) + "\n" +
                       wrapped(term::Sanitize(text("check.operation", operation.verb, operation.resource,
                                                   operation.namespace_name)),
                               c) +
                       "\n" + wrapped(checkResult, c));
  }
  lines = appendBodyActions(lines, c);
  const bool external = row && !row->managed;
  section(lines,
          label(wrapped(text(external ? "access.external_confirm" : "access.review_hint"), c), t.muted));
  section(lines, heading(wrapped(visualText("access.account_actions"), c), t.warning));
  if (!accessDirty()) {
    lines.push_back(actionRow(c, {{"r", keyLabel("revoke"), true}}));
  }
  section(lines, label(wrapped(text("access.account_delete_hint"), c), t.warning));
  return box(joinLines(lines), width, accessDirty(), t);
}

}  // namespace tessary::tui
