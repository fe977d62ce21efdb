/*
 * Prints two texts about issuing a credential: a grouped report of the operations in a result, and
 * the closing lines with the credential's identity and times. The report sorts pointers to the
 * operations into three lists, then writes each non-empty list through WriteOperation. Targets,
 * names and IDs pass through EscapeControls, while headings, actions and details come from the
 * catalog in English.
 */
#include "cli/issue_report.h"

#include <string>
#include <vector>

#include "core/escape.h"
#include "core/format.h"
#include "displaytime/displaytime.h"
#include "i18n/catalog.h"
#include "service/records/options.h"
#include "service/records/rfc3339.h"

namespace tessary::cli {

namespace {

const i18n::Locale kEnglish = "en";

void WriteOperation(const service::IssueOperation& op, std::ostream& out) {
  // A token request has its own catalog sentence with the target inside, so it skips the action
  // and detail lines.
  if (op.kind == "TokenRequest") {
    out << i18n::Text(kEnglish, "issue.token_request", EscapeControls(op.Target())) << "\n";
    return;
  }
  // Names and paths come from outside; escaped, they cannot forge a line of the report.
  out << i18n::Text(kEnglish, "issue.action." + op.action) << "  " << op.kind << "  "
      << EscapeControls(op.Target()) << "\n";
  // The detail is the end of a catalog key, not text to print; an empty one adds no line.
  if (!op.detail.empty()) {
    out << "  " << i18n::Text(kEnglish, "issue.detail." + op.detail) << "\n";
  }
}

// A zero time counts as not recorded: the expiry then reads "not provided by server", the issue
// time "unknown".
std::string DisplayOr(service::Time t, const char* fallback) {
  return service::IsZero(t) ? std::string(fallback) : displaytime::Format(t);
}

}  // namespace

void WriteIssueReport(const service::Result& result, std::ostream& out) {
  if (result.operations.empty()) {
    return;
  }
  // The lists point into result.operations, so no operation is copied and the pointers hold only
  // while result stays unchanged.
  std::vector<const service::IssueOperation*> cluster, issuance, files;
  for (const service::IssueOperation& op : result.operations) {
    if (op.kind == "TokenRequest") {
      issuance.push_back(&op);
    } else if (op.kind == "kubeconfig") {
      files.push_back(&op);
    } else {
      // A kind other than the two tested above lands under the cluster heading, so a new kind of
      // local file needs its own test here.
      cluster.push_back(&op);
    }
  }
  out << i18n::Text(kEnglish, "issue.report") << "\n";
  const std::pair<const char*, const std::vector<const service::IssueOperation*>*> groups[] = {
      {"result.cluster", &cluster}, {"result.issuance", &issuance}, {"result.files", &files}};
  for (const auto& [heading, ops] : groups) {
    if (ops->empty()) {
      continue;
    }
    out << i18n::Text(kEnglish, heading) << "\n";
    for (const service::IssueOperation* op : *ops) {
      WriteOperation(*op, out);
    }
  }
}

void WriteIssueSuccess(const service::Options& options, const service::Result& result,
                       const std::string& revokeCommand, std::ostream& out) {
  const service::Credential& c = result.credential;
  const std::string auditID = c.AuditID();
  out << Sprintf("Wrote %s\nIdentity: system:serviceaccount:%s:%s\nUID: %s\nActual expiry: %s\nRevoke: %s\n",
                 EscapeControls(result.output), EscapeControls(options.namespace_name),
                 EscapeControls(options.username), EscapeControls(result.uid),
                 DisplayOr(result.expiry, "not provided by server"), EscapeControls(revokeCommand));
  out << Sprintf(
      "Credential ID: %s\nSubject: %s\nKubeconfig user alias: %s\nIssued at: %s\nAudit credential ID: %s\n",
      EscapeControls(c.id), c.subject.empty() ? std::string("unknown") : EscapeControls(c.subject),
      EscapeControls(c.kubeconfig_user), DisplayOr(c.issued_at, "unknown"),
      auditID.empty() ? std::string("unavailable (local ID; token has no JTI)") : EscapeControls(auditID));
}

}  // namespace tessary::cli
