/*
 * Runs the issue command from flag parsing to the final report. The output path and the options
 * are settled and validated before ConnectCluster, so a mistake in them is reported without
 * contacting the cluster. Warnings and the report of a failed run go to err, while the success
 * text and its report go to out. Once Issue has been called, each error returned points the
 * operator to tessary list, because resources may exist by then.
 */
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

// The flags write directly into options, the same object that is validated and passed to Issue, so
// there is no separate copying step to keep in line with the flag list.
struct IssueFlags {
  CommonFlags common;
  service::Options options;
};

void DeclareIssueFlags(FlagSet& fs, IssueFlags& f, const std::string& kubeconfig) {
  AddCommonFlags(fs, f.common, kubeconfig,
                 "operator kubeconfig path (default: KUBECONFIG or ~/.kube/config)");
  service::Options& o = f.options;
  fs.StringVar(&o.username, "username", "", "account name, a DNS-1123 label (required)");
  fs.StringVar(&o.namespace_name, "namespace", "tessary-users", "ServiceAccount namespace");
  fs.StringVar(&o.duration, "duration", "24h", "requested token duration (minimum 10m)");
  // Given only --username, the request is cluster mode with the role cluster-admin for 24h.
  fs.StringVar(&o.mode, "access", "cluster", "RBAC mode: cluster, namespace, role, none");
  fs.StringVar(&o.role_name, "role", "cluster-admin", "existing ClusterRole or Role name");
  fs.StringVar(&o.role_namespace, "role-namespace", "",
               "existing namespace for a RoleBinding (or the issuance account namespace for a ClusterRole)");
  fs.StringVar(&o.server, "server", "", "API server URL override");
  fs.BoolVar(&o.insecure, "insecure-skip-tls-verify", false,
             "disable server TLS verification in generated file");
  fs.StringVar(&o.output, "output", "",
               "new output path (default: ~/<username>.<cluster>.kubeconfig; mode 0600)");
}

}  // namespace

Error RunIssue(const Context& ctx, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::string& kubeconfig) {
  FlagSet fs("issue", err);
  UseCommandUsage(fs);
  IssueFlags flags;
  DeclareIssueFlags(fs, flags, kubeconfig);
  if (Error parse_err = ParseCommandLine(fs, args, StrayArguments::kNamed)) {
    return HelpIsSuccess(parse_err);
  }

  service::Options& options = flags.options;
  // The default path is filled in before Validate runs, so validation sees the path that will be
  // used.
  if (options.output.empty()) {
    // The cluster's name is not known before connecting, so the default file
    // name says "cluster" whatever the cluster is called.
    Expected<std::string> path = service::DefaultOutputPath(options.username, "");
    if (!path) {
      return path.error();
    }
    options.output = *path;
  }
  if (Error invalid = options.Validate()) {
    return invalid;
  }

  Expected<service::Service> service = ConnectCluster(flags.common.kubeconfig, flags.common.context);
  if (!service) {
    return service.error();
  }
  // Written after connecting but before Issue, so the warnings are out before that call begins.
  WriteIssueWarnings(options, err);

  // Passed by reference rather than returned, so what Issue recorded before an error is still
  // there to report.
  service::Result result;
  if (Error failed = service->Issue(ctx, options, result)) {
    // What was done before the failure, so the operator knows what remains.
    WriteIssueReport(result, err);
    return Errorf("%w (cluster resources may remain; use tessary list to inspect)", failed);
  }
  // The revoke command uses the context held by the connected service, since the --context flag
  // may have been left empty.
  WriteIssueSuccess(options, result,
                    service::RevokeCommand(flags.common.kubeconfig, service->context, options.namespace_name,
                                           options.username),
                    out);
  WriteIssueReport(result, out);
  // The credential already exists at this point, so a failed write must not look like a failed
  // issue: the error names the file it went to, for an operator who may have seen none of the
  // report.
  if (Error lost = FlushOutput(out)) {
    return Errorf("%w (the credential was issued to %s; use tessary list to inspect)", lost,
                  EscapeControls(result.output));
  }
  return {};
}

}  // namespace tessary::cli
