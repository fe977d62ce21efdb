#include <ostream>

#include "cli/commands.h"
#include "cli/frame.h"
#include "cli/issue_report.h"
#include "cli/issue_warnings.h"
#include "core/escape.h"
#include "core/format.h"
#include "service/issue/output_path.h"
#include "service/issue/revoke_command.h"
#include "service/records/options.h"

namespace tessary::cli {
namespace {

struct IssueFlags {
  CommonFlags common;
  service::Options options;
};

void declareIssueFlags(FlagSet& fs, IssueFlags& f, const std::string& kubeconfig) {
  addCommonFlags(fs, f.common, kubeconfig,
                 "operator kubeconfig path (default: KUBECONFIG or ~/.kube/config)");
  service::Options& o = f.options;
  fs.StringVar(&o.Username, "username", "", "account name, a DNS-1123 label (required)");
  fs.StringVar(&o.Namespace, "namespace", "tessary-users", "ServiceAccount namespace");
  fs.StringVar(&o.Duration, "duration", "24h", "requested token duration (minimum 10m)");
  fs.StringVar(&o.Mode, "access", "cluster", "RBAC mode: cluster, namespace, role, none");
  fs.StringVar(&o.RoleName, "role", "cluster-admin", "existing ClusterRole or Role name");
  fs.StringVar(&o.RoleNamespace, "role-namespace", "",
               "existing namespace for a RoleBinding (or the issuance account namespace for a ClusterRole)");
  fs.StringVar(&o.Server, "server", "", "API server URL override");
  fs.BoolVar(&o.Insecure, "insecure-skip-tls-verify", false,
             "disable server TLS verification in generated file");
  fs.StringVar(&o.Output, "output", "",
               "new output path (default: ~/<username>.<cluster>.kubeconfig; mode 0600)");
}

}  // namespace

Error runIssue(const Context& ctx, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::string& kubeconfig) {
  FlagSet fs("issue", err);
  useCommandUsage(fs);
  IssueFlags flags;
  declareIssueFlags(fs, flags, kubeconfig);
  if (Error parse_err = parseCommandLine(fs, args, StrayArguments::kNamed)) {
    return helpIsSuccess(parse_err);
  }

  service::Options& options = flags.options;
  if (options.Output.empty()) {
    // The cluster's name is not known before connecting, so the default file
    // name says "cluster" whatever the cluster is called.
    Expected<std::string> path = service::DefaultOutputPath(options.Username, "");
    if (!path) {
      return path.error();
    }
    options.Output = *path;
  }
  if (Error invalid = options.Validate()) {
    return invalid;
  }

  Expected<service::Service> service = connectCluster(flags.common.kubeconfig, flags.common.context);
  if (!service) {
    return service.error();
  }
  writeIssueWarnings(options, err);

  service::Result result;
  if (Error failed = service->Issue(ctx, options, result)) {
    // What was done before the failure, so the operator knows what remains.
    writeIssueReport(result, err);
    return Errorf("%w (cluster resources may remain; use tessary list to inspect)", failed);
  }
  writeIssueSuccess(
      options, result,
      service::RevokeCommand(flags.common.kubeconfig, service->Context, options.Namespace, options.Username),
      out);
  writeIssueReport(result, out);
  if (Error lost = flushOutput(out)) {
    return Errorf("%w (the credential was issued to %s; use tessary list to inspect)", lost,
                  EscapeControls(result.Output));
  }
  return {};
}

}  // namespace tessary::cli
