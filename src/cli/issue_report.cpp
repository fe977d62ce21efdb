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

void writeOperation(const service::IssueOperation& op, std::ostream& out) {
  if (op.Kind == "TokenRequest") {
    out << i18n::Text(kEnglish, "issue.token_request", EscapeControls(op.Target())) << "\n";
    return;
  }
  // Names and paths come from outside; escaped, they cannot forge a line of the report.
  out << i18n::Text(kEnglish, "issue.action." + op.Action) << "  " << op.Kind << "  "
      << EscapeControls(op.Target()) << "\n";
  if (!op.Detail.empty()) {
    out << "  " << i18n::Text(kEnglish, "issue.detail." + op.Detail) << "\n";
  }
}

std::string displayOr(service::Time t, const char* fallback) {
  return service::IsZero(t) ? std::string(fallback) : displaytime::Format(t);
}

}  // namespace

void writeIssueReport(const service::Result& result, std::ostream& out) {
  if (result.Operations.empty()) {
    return;
  }
  std::vector<const service::IssueOperation*> cluster, issuance, files;
  for (const service::IssueOperation& op : result.Operations) {
    if (op.Kind == "TokenRequest") {
      issuance.push_back(&op);
    } else if (op.Kind == "kubeconfig") {
      files.push_back(&op);
    } else {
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
      writeOperation(*op, out);
    }
  }
}

void writeIssueSuccess(const service::Options& options, const service::Result& result,
                       const std::string& revokeCommand, std::ostream& out) {
  const service::Credential& c = result.Credential;
  const std::string auditID = c.AuditID();
  out << Sprintf("Wrote %s\nIdentity: system:serviceaccount:%s:%s\nUID: %s\nActual expiry: %s\nRevoke: %s\n",
                 EscapeControls(result.Output), EscapeControls(options.Namespace),
                 EscapeControls(options.Username), EscapeControls(result.UID),
                 displayOr(result.Expiry, "not provided by server"), EscapeControls(revokeCommand));
  out << Sprintf(
      "Credential ID: %s\nSubject: %s\nKubeconfig user alias: %s\nIssued at: %s\nAudit credential ID: %s\n",
      EscapeControls(c.ID), c.Subject.empty() ? std::string("unknown") : EscapeControls(c.Subject),
      EscapeControls(c.KubeconfigUser), displayOr(c.IssuedAt, "unknown"),
      auditID.empty() ? std::string("unavailable (local ID; token has no JTI)") : EscapeControls(auditID));
}

}  // namespace tessary::cli
