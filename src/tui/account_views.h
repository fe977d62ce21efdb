#pragma once

// The pieces the account list and the credential history draw with: times,
// expiry hints, table cells and the credential overview. The current time is
// always an argument, so a rendering depends on the model and that time alone.

#include <string>
#include <string_view>
#include <vector>

#include "service/records/credential.h"
#include "service/records/managed_account.h"
#include "service/records/rfc3339.h"
#include "term/style.h"
#include "tui/theme.h"

namespace tessary::tui {

class Model;

// An expiry counts as soon from just after `now` up to and including seven days later.
inline constexpr auto kExpirySoon = std::chrono::seconds(604800);

// True when t is set, after now, and not after now + 7 days.
[[nodiscard]] bool ExpirySoon(service::Time t, service::Time now);

// The earliest expiry among the account's unexpired credentials at `now`;
// without one, the latest expiry recorded on the account (possibly zero).
[[nodiscard]] service::Time NextListExpiry(const service::ManagedAccount& account, service::Time now);

// The display time of t, or "—" when it was never set.
[[nodiscard]] std::string CredentialRowTime(service::Time t);

// The display time of the account's next expiry, or "—".
[[nodiscard]] std::string ListExpiryText(const service::ManagedAccount& account, service::Time now);

// A table cell as it may be drawn: every control character removed (a cell
// is one line, so line breaks and tabs go too), cut to `width` cells with "…"
// (a width below 1 counts as 1) and padded with blanks to it.
[[nodiscard]] std::string TableCell(std::string_view text, int width);

// One header line: the cells fitted to their columns, joined by `separator`,
// cut to `total` cells with "…", drawn in `style`.
[[nodiscard]] std::string JoinListCells(const std::vector<std::string>& cells, const std::vector<int>& widths,
                                        std::string_view separator, int total, const term::Style& style);

// One data row: cells fitted to their columns in the text colour, the cell at
// `expiryColumn` (−1 for none) in the accent colour when `soon`; a selected
// row has the soft accent behind every cell and separator. Cut to `total`.
[[nodiscard]] std::string ListDataRow(const std::vector<std::string>& cells, const std::vector<int>& widths,
                                      int expiryColumn, bool selected, bool soon, int total,
                                      const Theme& colours);

// One history table line: the name in a column width − 54 cells wide, then
// the two times in 25 cells each, two blanks apart.
[[nodiscard]] std::string CredentialColumns(std::string_view name, std::string_view created,
                                            std::string_view expires, int width);

// Texts in the model's language.
// The display time of t, or "Unknown (no recorded expiry)".
[[nodiscard]] std::string CredentialExpiry(const Model& m, service::Time t);
// The ID to search the API server's audit log for, or why there is none.
[[nodiscard]] std::string CredentialAudit(const Model& m, const service::Credential& credential);
// "3 recorded / 2 unexpired", with " · Next expiry: …" when one is unexpired.
[[nodiscard]] std::string CredentialSummary(const Model& m,
                                            const std::vector<service::Credential>& credentials,
                                            service::Time now);
// The detail row that sums up an account's credentials.
[[nodiscard]] std::string CredentialOverview(const Model& m, const service::ManagedAccount& account,
                                             int width, service::Time now);

// The account table: header, rule and the rows visible at the cursor, for a
// content width and a body height.
[[nodiscard]] std::string ListTable(const Model& m, int width, int height, service::Time now);

}  // namespace tessary::tui
