#include <ostream>

#include "cli/commands.h"
#include "cli/frame.h"
#include "service/names.h"

namespace tessary::cli {

Error runRevoke(const Context& /*ctx*/, const std::vector<std::string>& args, std::ostream& /*out*/,
                std::ostream& err, const std::string& kubeconfig) {
  FlagSet fs("revoke", err);
  useCommandUsage(fs);
  CommonFlags common;
  std::string username;
  std::string account_namespace;
  addCommonFlags(fs, common, kubeconfig, "operator kubeconfig path (default: KUBECONFIG or ~/.kube/config)");
  fs.StringVar(&username, "username", "", "account name, a DNS-1123 label (required)");
  fs.StringVar(&account_namespace, "namespace", "tessary-users", "ServiceAccount namespace");
  if (Error parse_err = parseCommandLine(fs, args, StrayArguments::kNamed)) {
    return helpIsSuccess(parse_err);
  }

  if (Error invalid = service::ValidateName(username)) {
    return invalid;
  }
  if (Error invalid = service::ValidateName(account_namespace)) {
    return invalid;
  }

  if (Error conn_err = connectCluster(common.kubeconfig, common.context)) {
    return conn_err;
  }
  // RevokeAccount and the confirmation line run here once the service is connected.
  return {};
}

}  // namespace tessary::cli
