#include <ostream>

#include "cli/commands.h"
#include "cli/frame.h"

namespace tessary::cli {

Error runList(const Context& /*ctx*/, const std::vector<std::string>& args, std::ostream& /*out*/,
              std::ostream& err, const std::string& kubeconfig) {
  FlagSet fs("list", err);
  useCommandUsage(fs);
  CommonFlags common;
  std::string namespace_filter;
  bool credentials = false;
  addCommonFlags(fs, common, kubeconfig, "operator kubeconfig path (default: KUBECONFIG or ~/.kube/config)");
  fs.StringVar(&namespace_filter, "namespace", "", "filter ServiceAccount namespace (default: all)");
  fs.BoolVar(&credentials, "credentials", false, "show recorded credential IDs, timestamps and audit IDs");
  if (Error parse_err = parseCommandLine(fs, args, StrayArguments::kNamed)) {
    return helpIsSuccess(parse_err);
  }

  if (Error conn_err = connectCluster(common.kubeconfig, common.context)) {
    return conn_err;
  }
  // The account or credential table is written here once the service is connected.
  return {};
}

}  // namespace tessary::cli
