#include "cli/list_tables.h"

#include "cli/table_cell.h"
#include "core/escape.h"
#include "core/format.h"
#include "displaytime/displaytime.h"
#include "service/registry/registry.h"

namespace tessary::cli {
namespace {

// A stored instant for people, or "unknown" when it was never recorded.
std::string TimeOrUnknown(service::Time t) { return service::IsZero(t) ? "unknown" : displaytime::Format(t); }

std::string JoinBindings(const std::vector<std::string>& bindings) {
  if (bindings.empty()) {
    return "-";
  }
  std::string joined;
  for (const std::string& binding : bindings) {
    joined += (joined.empty() ? "" : ", ") + EscapeControls(binding);
  }
  return joined;
}

// Every cell from the cluster is escaped and bounded before the table
// measures it: a tab or line feed in a name would otherwise start a cell or a
// row of its own, and one long value would pad every row of its column.
std::string Cell(const std::string& text) { return TableCell(text); }

}  // namespace

void WriteAccountTable(TabWriter& table, const std::vector<service::ManagedAccount>& accounts,
                       service::Time now) {
  table.Write(
      "USERNAME\tNAMESPACE\tUID\tACCOUNT_CREATED_AT\tRECORDED/UNEXPIRED\tNEXT_CREDENTIAL_EXPIRY\tBINDINGS\n");
  for (const service::ManagedAccount& account : accounts) {
    const service::CredentialCount count = service::CredentialSummary(account.credentials, now);
    std::string recorded = "unknown";
    if (!account.credential_error.empty()) {
      recorded = "unavailable";
    } else if (!account.credentials.empty()) {
      recorded = Sprintf("%d/%d", account.credentials.size(), count.unexpired);
    }
    table.Write(Sprintf("%s\t%s\t%s\t%s\t%s\t%s\t%s\n", Cell(account.username), Cell(account.namespace_name),
                        Cell(account.uid), displaytime::Format(account.created), recorded,
                        TimeOrUnknown(count.earliest_expiry), JoinBindings(account.bindings)));
  }
}

void WriteCredentialTable(TabWriter& table, const std::vector<service::ManagedAccount>& accounts,
                          service::Time now) {
  table.Write(
      "USERNAME\tNAMESPACE\tCREDENTIAL_ID\tCREDENTIAL_NAME\tCREATED_AT\tEXPIRES_AT\tSTATUS\tAUDIT_ID\n");
  for (const service::ManagedAccount& account : accounts) {
    if (!account.credential_error.empty()) {
      table.Write(Sprintf("%s\t%s\tHistory unavailable: %s\n", Cell(account.username),
                          Cell(account.namespace_name), EscapeControls(account.credential_error)));
      continue;
    }
    if (account.credentials.empty() && account.invalid_credentials.empty()) {
      table.Write(Sprintf("%s\t%s\tNo per-credential history (latest recorded expiry: %s)\n",
                          Cell(account.username), Cell(account.namespace_name),
                          TimeOrUnknown(account.expiry)));
      continue;
    }
    for (const service::Credential& credential : account.credentials) {
      const std::string audit = credential.AuditID();
      table.Write(Sprintf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", Cell(account.username),
                          Cell(account.namespace_name), Cell(credential.id), Cell(credential.kubeconfig_user),
                          TimeOrUnknown(credential.issued_at), TimeOrUnknown(credential.expires_at),
                          credential.Status(now),
                          audit.empty() ? "unavailable (local ID; no JTI)" : Cell(audit)));
    }
    // Records that break the record rules are named by their place, never printed.
    for (const std::string& invalid : account.invalid_credentials) {
      table.Write(Sprintf("%s\t%s\tInvalid credential record set aside: %s\n", Cell(account.username),
                          Cell(account.namespace_name), EscapeControls(invalid)));
    }
  }
}

}  // namespace tessary::cli
