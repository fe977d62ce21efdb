#pragma once

#include <ostream>

#include "service/records/options.h"

namespace tessary::cli {

// Warns on `err` before issuing a credential whose access or file is
// dangerous: full cluster control (mode "cluster" with cluster-admin), then a
// kubeconfig that does not verify the server.
void WriteIssueWarnings(const service::Options& options, std::ostream& err);

}  // namespace tessary::cli
