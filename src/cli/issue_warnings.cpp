#include "cli/issue_warnings.h"

namespace tessary::cli {

void writeIssueWarnings(const service::Options& options, std::ostream& err) {
  if (options.Mode == service::kModeCluster && options.RoleName == "cluster-admin") {
    err << "Warning: cluster-admin grants full control of the cluster.\n";
  }
  if (options.Insecure) {
    err << "Warning: generated kubeconfig will not verify server identity.\n";
  }
}

}  // namespace tessary::cli
