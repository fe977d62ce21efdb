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
std::string credentialName(const service::Credential& c) {
  return term::Sanitize(c.kubeconfig_user.empty() ? c.id : c.kubeconfig_user);
}

std::string statusText(const Model& m, const service::Credential& c, service::Time now) {
  const std::string status = c.Status(now);
  if (status == service::kStatusUnexpired) {
    return m.visualText("credentials.unexpired");
  }
  if (status == service::kStatusExpired) {
    return m.visualText("credentials.expired");
  }
  return m.visualText("credentials.unknown");
}

}  // namespace

std::string Model::credentialsView(int width, int height) const {
  const Theme t = palette();
  const service::Time now = clock();
  const int w = std::max(width - 6, 1);
  const service::ManagedAccount& account = credentialAccount;
  const std::vector<service::Credential>& items = account.credentials;

  std::vector<std::string> lines = {
      heading(wrapped(visualText("credentials.title") + " · " + term::Sanitize(account.namespace_name) + "/" +
                          term::Sanitize(account.username),
                      w),
              t.text),
      detail(text("list.created"), credentialExpiry(*this, account.created), w),
      label(wrapped(text("credentials.scope"), w), t.muted),
  };
  if (!account.credential_error.empty()) {
    lines.push_back(
        label(wrapped(visualText("credentials.error") + ": " + term::Sanitize(account.credential_error), w),
              t.warning));
  } else if (!items.empty()) {
    lines.push_back("");
    lines.push_back(wrapped(credentialSummary(*this, items, now), w));
    lines.push_back("");
    const int count = static_cast<int>(items.size());
    const int selected = std::clamp(credentialMenu, 0, count - 1);
    const bool narrow = w < kWideHistory;
    int rows = narrow ? (height - 16) / 4 : height - 16;
    rows = std::max(std::min(rows, kMostHistoryRows), 1);
    const int first = std::max(selected - rows + 1, 0);
    if (!narrow) {
      lines.push_back(label(credentialColumns(text("credentials.name"), text("credentials.created"),
                                              text("credentials.expires"), w),
                            t.muted));
    }
    for (int i = first; i < first + rows && i < count; ++i) {
      const service::Credential& c = items[static_cast<std::size_t>(i)];
      const bool chosen = i == selected;
      const std::string name = (chosen ? "› " : "  ") + credentialName(c);
      const term::Color& colour = chosen ? t.accent : t.text;
      if (narrow) {
        lines.push_back(label(wrapped(name, w), colour));
        lines.push_back(detail(text("credentials.created"), credentialRowTime(c.issued_at), w));
        lines.push_back(detail(text("credentials.expires"), credentialRowTime(c.expires_at), w));
        lines.push_back("");
      } else {
        lines.push_back(
            label(credentialColumns(name, credentialRowTime(c.issued_at), credentialRowTime(c.expires_at), w),
                  colour));
      }
    }
    const service::Credential& c = items[static_cast<std::size_t>(selected)];
    lines.push_back("");
    lines.push_back(detail(text("credentials.id"), term::Sanitize(c.id), w));
    lines.push_back(detail(text("credentials.name"), term::Sanitize(c.kubeconfig_user), w));
    lines.push_back(detail(text("credentials.subject"), term::Sanitize(c.subject), w));
    lines.push_back(detail(text("credentials.status"), statusText(*this, c, now), w));
    lines.push_back(detail(text("credentials.created"), credentialExpiry(*this, c.issued_at), w));
    lines.push_back(detail(text("credentials.expires"), credentialExpiry(*this, c.expires_at), w));
    lines.push_back(detail(text("credentials.audit"), credentialAudit(*this, c), w));
  } else {
    lines.push_back("");
    lines.push_back(wrapped(text("credentials.empty"), w));
    lines.push_back(credentialOverview(*this, account, w, now));
  }
  lines = appendBodyActions(std::move(lines), w);
  if (!lines.empty() && !lines.back().empty() && lines.back().back() != '\n') {
    lines.push_back("");
  }
  lines.push_back(label(wrapped(text("credentials.note"), w), t.muted));
  return box(joinLines(lines), width, false, t);
}

}  // namespace tessary::tui
