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

std::string JoinBindings(const std::vector<std::string>& bindings) {
  std::string out;
  for (const std::string& b : bindings) {
    out += (out.empty() ? "" : ", ") + b;
  }
  return out;
}

// The display time, or nothing (shown as "—") when it was never set.
std::string ShownTime(service::Time t) { return service::IsZero(t) ? "" : displaytime::Format(t); }

}  // namespace

std::string ListTable(const Model& m, int w, int h, service::Time now) {
  const Theme t = m.Palette();
  const bool wide = w >= kWideList;
  std::vector<std::string> headings;
  std::vector<int> widths;
  if (wide) {
    headings = {m.Text("column.user"), m.Text("column.namespace"), m.Text("column.created"),
                m.Text("column.next_expiry"), m.Text("column.access")};
    widths = {16, 20, kTimeColumn, kTimeColumn, w - 94};
  } else {
    const int first = std::min(w / 4, 20);
    const int second = std::min(w / 3, 24);
    headings = {m.Text("column.user"), m.Text("column.namespace"), m.Text("column.access")};
    widths = {first, second, std::max(w - first - second - 4, 8)};
  }
  const int expiryColumn = wide ? 3 : -1;

  std::string out = JoinListCells(headings, widths, "  ", w, term::Style().Bold().Foreground(t.muted)) +
                    "\n" + Label(Rule(w), t.border);

  const int count = static_cast<int>(m.accounts.size());
  int visible = h - 16 > 3 ? h - 17 : 2;
  visible = std::max(std::min(visible, count), 1);
  // The home menu shares the cursor; keep it inside the list.
  const int cursor = std::clamp(m.menu, 0, std::max(count - 1, 0));
  const int first = std::max(cursor - visible + 1, 0);
  for (int i = first; i < first + visible && i < count; ++i) {
    const service::ManagedAccount& a = m.accounts[static_cast<std::size_t>(i)];
    const std::string access = a.bindings.empty() ? m.Text("list.no_binding") : JoinBindings(a.bindings);
    std::vector<std::string> cells = {a.username, a.namespace_name};
    if (wide) {
      cells.push_back(CredentialRowTime(a.created));
      cells.push_back(ListExpiryText(a, now));
    }
    cells.push_back(access);
    const bool soon = wide && ExpirySoon(NextListExpiry(a, now), now);
    out += "\n" + ListDataRow(cells, widths, expiryColumn, i == cursor, soon, w, t);
  }
  return out;
}

std::string Model::ListView(int width, int height) const {
  const Theme t = Palette();
  const service::Time now = clock();
  const int w = std::max(width - 6, 1);
  const std::string count = Text("list.count", static_cast<int>(accounts.size()));
  const int titleWidth = std::max(width - term::StringWidth(count) - 6, 1);
  std::vector<std::string> lines = {
      term::JoinHorizontal(term::kTop, {Heading(Wrapped(VisualText("list.title"), titleWidth), t.text),
                                        Label(count, t.muted)}),
      ""};
  if (!message.empty()) {
    lines.push_back(Label(Wrapped(message, w), t.danger));
  } else if (!accounts.empty()) {
    const service::ManagedAccount& a =
        accounts[static_cast<std::size_t>(std::clamp(menu, 0, static_cast<int>(accounts.size()) - 1))];
    lines.push_back(ListTable(*this, w, height, now));
    lines.emplace_back();
    lines.push_back(Label(Wrapped(Text("list.selected"), w), t.muted));
    // Everything below comes from the cluster.
    lines.push_back(Detail("UID", term::Sanitize(a.uid), w));
    lines.push_back(CredentialOverview(*this, a, w, now));
    lines.push_back(Detail(Text("list.created"), ShownTime(a.created), w));
    lines.push_back(Detail(Text("summary.access"), term::Sanitize(JoinBindings(a.bindings)), w));
  } else {
    lines.push_back(Heading(Wrapped(VisualText("list.empty"), w), t.text));
    lines.push_back(Label(Wrapped(Text("list.empty_hint"), w), t.muted));
  }
  return Box(JoinLines(AppendBodyActions(lines, w)), width, false, t);
}

}  // namespace tessary::tui
