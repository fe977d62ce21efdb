#pragma once

#include <vector>

#include "cli/tabwriter.h"
#include "service/records/managed_account.h"
#include "service/records/rfc3339.h"

namespace tessary::cli {

// The account table of `tessary list`: a header and one row per account, in
// the order given, with credential counts and the next expiry as of `now`.
void WriteAccountTable(TabWriter& table, const std::vector<service::ManagedAccount>& accounts,
                       service::Time now);

// The credential table of `tessary list --credentials`: a header and, per
// account in the order given, one row per recorded credential (newest first),
// or one row saying why there is none to show. Statuses are as of `now`.
void WriteCredentialTable(TabWriter& table, const std::vector<service::ManagedAccount>& accounts,
                          service::Time now);

}  // namespace tessary::cli
