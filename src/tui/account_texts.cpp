// Times, cells and credential texts shared by the account list and the
// credential history.
#include <algorithm>

#include "displaytime/displaytime.h"
#include "service/registry/registry.h"
#include "term/sanitize.h"
#include "term/truncate.h"
#include "term/width.h"
#include "tui/account_views.h"
#include "tui/model.h"

namespace tessary::tui {

// Turns times, credentials and cell texts into strings ready to draw. Zero times stand for unset
// ones and are turned into a dash or a text in the model's language before any formatting. Both
// row builders pass each cell through TableCell, which fixes its width, and then cut the joined
// line to the total. The current time comes in as an argument wherever expiry matters, so callers
// should use one value for a whole frame.
bool ExpirySoon(service::Time t, service::Time now) {
  return !service::IsZero(t) && t > now && t <= now + kExpirySoon;
}

// Falls back to the account's own expiry when the summary finds no unexpired credential, so the
// result may lie in the past or be zero.
service::Time NextListExpiry(const service::ManagedAccount& account, service::Time now) {
  const service::Time next = service::CredentialSummary(account.credentials, now).earliest_expiry;
  return service::IsZero(next) ? account.expiry : next;
}

std::string CredentialRowTime(service::Time t) { return service::IsZero(t) ? "—" : displaytime::Format(t); }

std::string ListExpiryText(const service::ManagedAccount& account, service::Time now) {
  return CredentialRowTime(NextListExpiry(account, now));
}

std::string TableCell(std::string_view text, int width) {
  width = std::max(width, 1);
  // Sanitizing comes first, so that removed characters count neither for the cut nor for the
  // padding.
  std::string out = term::Truncate(term::Sanitize(text), width);
  const int missing = width - term::StringWidth(out);
  if (missing > 0) {
    out.append(static_cast<std::size_t>(missing), ' ');
  }
  return out;
}

std::string JoinListCells(const std::vector<std::string>& cells, const std::vector<int>& widths,
                          std::string_view separator, int total, const term::Style& style) {
  std::string line;
  // Stops at the shorter of the two lists, so a surplus cell or width is ignored.
  for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
    if (i > 0) {
      line += separator;
    }
    line += TableCell(cells[i], widths[i]);
  }
  return style.Render(term::Truncate(line, std::max(total, 1)));
}

std::string ListDataRow(const std::vector<std::string>& cells, const std::vector<int>& widths,
                        int expiryColumn, bool selected, bool soon, int total, const Theme& colours) {
  term::Style base = term::Style();
  if (selected) {
    base = base.Background(colours.accent_soft);
  }
  std::string row;
  for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
    if (i > 0) {
      // The separator is rendered with the base style too; plain blanks would leave gaps in a
      // selected row's background.
      row += base.Render("  ");
    }
    const bool hint = soon && static_cast<int>(i) == expiryColumn;
    row += base.Foreground(hint ? colours.accent : colours.text).Render(TableCell(cells[i], widths[i]));
  }
  return term::Truncate(row, std::max(total, 1));
}

std::string CredentialColumns(std::string_view name, std::string_view created, std::string_view expires,
                              int width) {
  // The fixed part is 25 + 25 for the times and 2 + 2 for the gaps, 54 in all. At width 100 the
  // name gets 46 cells; below width 55 it still gets one, so the line never falls under 55 cells.
  return TableCell(name, width - 54) + "  " + TableCell(created, 25) + "  " + TableCell(expires, 25);
}

std::string CredentialExpiry(const Model& m, service::Time t) {
  return service::IsZero(t) ? m.Text("expiry.unknown") : displaytime::Format(t);
}

std::string CredentialAudit(const Model& m, const service::Credential& credential) {
  const std::string audit = credential.AuditID();
  return audit.empty() ? m.Text("credentials.local") : term::Sanitize(audit);
}

std::string CredentialSummary(const Model& m, const std::vector<service::Credential>& credentials,
                              service::Time now) {
  const service::CredentialCount count = service::CredentialSummary(credentials, now);
  std::string out = m.Text("credentials.count", static_cast<int>(credentials.size()), count.unexpired);
  if (!service::IsZero(count.earliest_expiry)) {
    out += " · " + m.Text("credentials.next", CredentialExpiry(m, count.earliest_expiry));
  }
  return out;
}

std::string CredentialOverview(const Model& m, const service::ManagedAccount& account, int width,
                               service::Time now) {
  // An error wins even when credentials are present. The account's own expiry is shown only with
  // neither an error nor a credential.
  if (!account.credential_error.empty()) {
    return m.Detail(m.Text("credentials.title"), m.VisualText("credentials.error"), width);
  }
  if (!account.credentials.empty()) {
    return m.Detail(m.Text("credentials.title"), CredentialSummary(m, account.credentials, now), width);
  }
  return m.Detail(m.Text("expiry.label"), CredentialExpiry(m, account.expiry), width);
}

}  // namespace tessary::tui
