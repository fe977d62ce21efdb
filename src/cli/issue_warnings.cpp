/*
 * Tests two independent conditions, so one call can print both warnings, one or none; it returns
 * nothing that could stop the issuance.
 */
#include "cli/issue_warnings.h"

namespace tessary::cli {

void WriteIssueWarnings(const service::Options& options, std::ostream& err) {
  if (options.mode == service::kModeCluster && options.role_name == "cluster-admin") {
    err << "Warning: cluster-admin grants full control of the cluster.\n";
  }
  if (options.insecure) {
    err << "Warning: generated kubeconfig will not verify server identity.\n";
  }
}

}  // namespace tessary::cli
