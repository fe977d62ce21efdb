#pragma once

#include <ostream>
#include <string>

#include "service/records/issue_result.h"
#include "service/records/options.h"

namespace tessary::cli {

// Writes the operations of an issuance, also a failed one, in three groups:
// cluster objects, the TokenRequest, then local files, each under its heading
// and in the order they happened, with the English catalog texts. Writes
// nothing when the result holds no operation.
void WriteIssueReport(const service::Result& result, std::ostream& out);

// The lines `tessary issue` prints after a successful issuance: the file,
// identity, UID, expiry and revoke command, then the credential's ID,
// subject, user alias, issue time and audit ID. `revokeCommand` is the
// command to paste for deleting the account again.
void WriteIssueSuccess(const service::Options& options, const service::Result& result,
                       const std::string& revokeCommand, std::ostream& out);

}  // namespace tessary::cli
