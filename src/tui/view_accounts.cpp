// The account list: a table of the managed accounts, three columns on
// narrow screens and five from 120 cells, with the selected account's
// details under it.
#include <algorithm>

#include "displaytime/displaytime.h"
#include "term/layout.h"
#include "term/sanitize.h"
#include "term/width.h"
#include "tui/account_views.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

// From this content width the table also shows creation and next expiry.
constexpr int kWideList = 120;
// A formatted display time with seconds and zone offset.
constexpr int kTimeColumn = 25;

std::string joinBindings(const std::vector<std::string>& bindings) {
  std::string out;
  for (const std::string& b : bindings) {
    out += (out.empty() ? "" : ", ") + b;
  }
  return out;
}

// The display time, or nothing (shown as "—") when it was never set.
std::string shownTime(service::Time t) { return service::IsZero(t) ? "" : displaytime::Format(t); }

}  // namespace

std::string listTable(const Model& m, int w, int h, service::Time now) {
  const Theme t = m.palette();
  const bool wide = w >= kWideList;
  std::vector<std::string> headings;
  std::vector<int> widths;
  if (wide) {
    headings = {m.text("column.user"), m.text("column.namespace"), m.text("column.created"),
                m.text("column.next_expiry"), m.text("column.access")};
    widths = {16, 20, kTimeColumn, kTimeColumn, w - 94};
  } else {
    const int first = std::min(w / 4, 20);
    const int second = std::min(w / 3, 24);
    headings = {m.text("column.user"), m.text("column.namespace"), m.text("column.access")};
    widths = {first, second, std::max(w - first - second - 4, 8)};
  }
  const int expiryColumn = wide ? 3 : -1;

  std::string out = joinListCells(headings, widths, "  ", w, term::Style().Bold().Foreground(t.muted)) +
                    "\n" + label(rule(w), t.border);

  const int count = static_cast<int>(m.accounts.size());
  int visible = h - 16 > 3 ? h - 17 : 2;
  visible = std::max(std::min(visible, count), 1);
  // The home menu shares the cursor; keep it inside the list.
  const int cursor = std::clamp(m.menu, 0, std::max(count - 1, 0));
  const int first = std::max(cursor - visible + 1, 0);
  for (int i = first; i < first + visible && i < count; ++i) {
    const service::ManagedAccount& a = m.accounts[static_cast<std::size_t>(i)];
    const std::string access = a.bindings.empty() ? m.text("list.no_binding") : joinBindings(a.bindings);
    std::vector<std::string> cells = {a.username, a.namespace_name};
    if (wide) {
      cells.push_back(credentialRowTime(a.created));
      cells.push_back(listExpiryText(a, now));
    }
    cells.push_back(access);
    const bool soon = wide && expirySoon(nextListExpiry(a, now), now);
    out += "\n" + listDataRow(cells, widths, expiryColumn, i == cursor, soon, w, t);
  }
  return out;
}

std::string Model::listView(int width, int height) const {
  const Theme t = palette();
  const service::Time now = clock();
  const int w = std::max(width - 6, 1);
  const std::string count = text("list.count", static_cast<int>(accounts.size()));
  const int titleWidth = std::max(width - term::StringWidth(count) - 6, 1);
  std::vector<std::string> lines = {
      term::JoinHorizontal(term::kTop, {heading(wrapped(visualText("list.title"), titleWidth), t.text),
                                        label(count, t.muted)}),
      ""};
  if (!message.empty()) {
    lines.push_back(label(wrapped(message, w), t.danger));
  } else if (!accounts.empty()) {
    const service::ManagedAccount& a =
        accounts[static_cast<std::size_t>(std::clamp(menu, 0, static_cast<int>(accounts.size()) - 1))];
    lines.push_back(listTable(*this, w, height, now));
    lines.push_back("");
    lines.push_back(label(wrapped(text("list.selected"), w), t.muted));
    // Everything below comes from the cluster.
    lines.push_back(detail("UID", term::Sanitize(a.uid), w));
    lines.push_back(credentialOverview(*this, a, w, now));
    lines.push_back(detail(text("list.created"), shownTime(a.created), w));
    lines.push_back(detail(text("summary.access"), term::Sanitize(joinBindings(a.bindings)), w));
  } else {
    lines.push_back(heading(wrapped(visualText("list.empty"), w), t.text));
    lines.push_back(label(wrapped(text("list.empty_hint"), w), t.muted));
  }
  return box(joinLines(appendBodyActions(lines, w)), width, false, t);
}

}  // namespace tessary::tui
