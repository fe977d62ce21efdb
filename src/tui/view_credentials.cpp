// The credential history of one account: the recorded credentials as a
// table (one line each from 100 cells, four-line entries below), and every
// recorded field of the selected one, the audit ID among them.
#include <algorithm>

#include "term/sanitize.h"
#include "tui/account_views.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

// From this content width each credential takes one table line.
constexpr int kWideHistory = 100;
// At most this many credentials are listed at once; PgDn reaches the details.
constexpr int kMostHistoryRows = 8;

// What a credential is listed by: its kubeconfig user, or its ID without one.
std::string CredentialName(const service::Credential& c) {
  return term::Sanitize(c.kubeconfig_user.empty() ? c.id : c.kubeconfig_user);
}

// Any status other than unexpired or expired falls through to the unknown text, so a new status
// value would show as unknown until it gets a branch here.
std::string StatusText(const Model& m, const service::Credential& c, service::Time now) {
  const std::string status = c.Status(now);
  if (status == service::kStatusUnexpired) {
    return m.VisualText("credentials.unexpired");
  }
  if (status == service::kStatusExpired) {
    return m.VisualText("credentials.expired");
  }
  return m.VisualText("credentials.unknown");
}

}  // namespace

std::string Model::CredentialsView(int width, int height) const {
  const Theme t = Palette();
  // The clock is read once per drawing, so the summary, the status and the overview judge expiry
  // against the same moment.
  const service::Time now = clock();
  const int w = std::max(width - 6, 1);
  const service::ManagedAccount& account = credential_account;
  const std::vector<service::Credential>& items = account.credentials;

  std::vector<std::string> lines = {
      Heading(Wrapped(VisualText("credentials.title") + " · " + term::Sanitize(account.namespace_name) + "/" +
                          term::Sanitize(account.username),
                      w),
              t.text),
      Detail(Text("list.created"), CredentialExpiry(*this, account.created), w),
      Label(Wrapped(Text("credentials.scope"), w), t.muted),
  };
  // Records set aside as invalid are named by their place, never drawn.
  for (const std::string& invalid : account.invalid_credentials) {
    lines.push_back(
        Label(Wrapped(VisualText("credentials.invalid") + ": " + term::Sanitize(invalid), w), t.warning));
  }
  // The three branches exclude each other: a credential error hides the table even when items were
  // recorded. The invalid records above are listed in every case.
  if (!account.credential_error.empty()) {
    lines.push_back(
        Label(Wrapped(VisualText("credentials.error") + ": " + term::Sanitize(account.credential_error), w),
              t.warning));
  } else if (!items.empty()) {
    lines.emplace_back();
    lines.push_back(Wrapped(CredentialSummary(*this, items, now), w));
    lines.emplace_back();
    const int count = static_cast<int>(items.size());
    // The clamp keeps the index valid when the list has become shorter than the stored cursor;
    // items is not empty here, so the upper bound is at least 0.
    const int selected = std::clamp(credential_menu, 0, count - 1);
    const bool narrow = w < kWideHistory;
    // A narrow entry uses four lines: name, creation, expiry and a blank. At height 40 that leaves
    // 24 / 4 = 6 entries, while the wide table has 24 lines and is capped at 8. A very low screen
    // still gets one.
    int rows = narrow ? (height - 16) / 4 : height - 16;
    rows = std::max(std::min(rows, kMostHistoryRows), 1);
    // The selected credential becomes the last visible row once it passes the window: with 8 rows
    // and index 9 selected, rows 2 to 9 are drawn.
    const int first = std::max(selected - rows + 1, 0);
    // Column headings are needed only in the wide table; narrow entries label each time
    // themselves.
    if (!narrow) {
      lines.push_back(Label(CredentialColumns(Text("credentials.name"), Text("credentials.created"),
                                              Text("credentials.expires"), w),
                            t.muted));
    }
    for (int i = first; i < first + rows && i < count; ++i) {
      const service::Credential& c = items[static_cast<std::size_t>(i)];
      const bool chosen = i == selected;
      const std::string name = (chosen ? "› " : "  ") + CredentialName(c);
      const term::Color& colour = chosen ? t.accent : t.text;
      if (narrow) {
        lines.push_back(Label(Wrapped(name, w), colour));
        lines.push_back(Detail(Text("credentials.created"), CredentialRowTime(c.issued_at), w));
        lines.push_back(Detail(Text("credentials.expires"), CredentialRowTime(c.expires_at), w));
        lines.emplace_back();
      } else {
        lines.push_back(
            Label(CredentialColumns(name, CredentialRowTime(c.issued_at), CredentialRowTime(c.expires_at), w),
                  colour));
      }
    }
    // The details follow the same clamped index as the marker, so they always describe the marked
    // row.
    const service::Credential& c = items[static_cast<std::size_t>(selected)];
    lines.emplace_back();
    lines.push_back(Detail(Text("credentials.id"), term::Sanitize(c.id), w));
    lines.push_back(Detail(Text("credentials.name"), term::Sanitize(c.kubeconfig_user), w));
    lines.push_back(Detail(Text("credentials.subject"), term::Sanitize(c.subject), w));
    lines.push_back(Detail(Text("credentials.status"), StatusText(*this, c, now), w));
    lines.push_back(Detail(Text("credentials.created"), CredentialExpiry(*this, c.issued_at), w));
    lines.push_back(Detail(Text("credentials.expires"), CredentialExpiry(*this, c.expires_at), w));
    lines.push_back(Detail(Text("credentials.audit"), CredentialAudit(*this, c), w));
  } else {
    lines.emplace_back();
    lines.push_back(Wrapped(Text("credentials.empty"), w));
    lines.push_back(CredentialOverview(*this, account, w, now));
  }
  lines = AppendBodyActions(std::move(lines), w);
  // Adds a blank line before the closing note only if the text above does not already end in one;
  // otherwise the gap would double. The order of the tests matters, as back() must not be called
  // on an empty list or string.
  if (!lines.empty() && !lines.back().empty() && lines.back().back() != '\n') {
    lines.emplace_back();
  }
  lines.push_back(Label(Wrapped(Text("credentials.note"), w), t.muted));
  return Box(JoinLines(lines), width, false, t);
}

}  // namespace tessary::tui
