/*
 * Runs the list command: flags are parsed first, then the cluster is connected, the accounts are
 * fetched, and one of two tables is written. Each step returns its error at once, so the table is
 * started only after a successful fetch.
 */
#include <chrono>
#include <ostream>

#include "cli/commands.h"
#include "cli/frame.h"
#include "cli/list_tables.h"
#include "cli/tabwriter.h"

namespace tessary::cli {

Error RunList(const Context& ctx, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const std::string& kubeconfig) {
  FlagSet fs("list", err);
  UseCommandUsage(fs);
  CommonFlags common;
  std::string namespace_filter;
  bool credentials = false;
  AddCommonFlags(fs, common, kubeconfig, "operator kubeconfig path (default: KUBECONFIG or ~/.kube/config)");
  fs.StringVar(&namespace_filter, "namespace", "", "filter ServiceAccount namespace (default: all)");
  fs.BoolVar(&credentials, "credentials", false, "show recorded credential IDs, timestamps and audit IDs");
  if (Error parse_err = ParseCommandLine(fs, args, StrayArguments::kNamed)) {
    return HelpIsSuccess(parse_err);
  }

  Expected<service::Service> service = ConnectCluster(common.kubeconfig, common.context);
  if (!service) {
    return service.error();
  }
  Expected<std::vector<service::ManagedAccount>> accounts = service->List(ctx, namespace_filter);
  if (!accounts) {
    return accounts.error();
  }
  // Read once, so that rows are not judged against different instants.
  const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  TabWriter table(out);
  if (credentials) {
    WriteCredentialTable(table, *accounts, now);
  } else {
    WriteAccountTable(table, *accounts, now);
  }
  // The table only buffers until here; without this call nothing would be printed, and a failed
  // output stream becomes the command's error.
  return table.Flush();
}

}  // namespace tessary::cli
