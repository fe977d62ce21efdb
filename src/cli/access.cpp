/*
 * Runs one access subcommand from its arguments to its printed result. The name is looked up in
 * the command table, which also supplies the usage text, and then flags are parsed and validated
 * before a cluster connection is made. A check is answered straight from the connected service.
 * The others first read the account's access state, which is then either listed or used to plan a
 * change. An error at any stage ends the run and is returned to the caller.
 */
#include <iomanip>
#include <ostream>

#include "cli/access_command.h"
#include "cli/commands.h"
#include "core/format.h"

namespace tessary::cli {

void PrintAccessUsage(std::ostream& out) {
  out << "Usage: tessary access <command> [flags]\n\nCommands:\n";
  for (const AccessCommandInfo& info : kAccessCommands) {
    // setw affects only the next value, so the name is padded and the description is not: "list"
    // gets six spaces and "replace" three.
    out << "  " << std::left << std::setw(10) << info.name << info.description << '\n';
  }
  out << "\nRun tessary access <command> --help for flags.\n";
}

Error RunAccess(const Context& ctx, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err, const std::string& kubeconfig) {
  // Calling with no subcommand counts as asking for help and succeeds, whereas an unknown name
  // below is an error.
  if (args.empty() || args.front() == "--help" || args.front() == "-h") {
    PrintAccessUsage(out);
    return {};
  }
  const AccessCommandInfo* info = nullptr;
  for (const AccessCommandInfo& candidate : kAccessCommands) {
    if (candidate.name == args.front()) {
      info = &candidate;
    }
  }
  if (info == nullptr) {
    return Errorf("unknown access command %q", args.front());
  }

  FlagSet fs("access " + std::string(info->name), err);
  UseCommandUsage(fs);
  AccessFlags flags;
  DeclareAccessFlags(fs, info->command, flags, kubeconfig);
  const std::vector<std::string> command_args(args.begin() + 1, args.end());
  if (Error parse_err = ParseCommandLine(fs, command_args, StrayArguments::kUnnamed)) {
    return HelpIsSuccess(parse_err);
  }
  // Validation comes before connecting, so a bad flag value is reported even when the cluster
  // cannot be reached.
  Expected<AccessRequest> request = ValidateAccessRequest(info->command, flags);
  if (!request) {
    return request.error();
  }

  Expected<service::Service> service = ConnectCluster(flags.common.kubeconfig, flags.common.context);
  if (!service) {
    return service.error();
  }
  // Checking returns before the access state is read, as it needs only the request.
  if (info->command == AccessCommand::kCheck) {
    return CheckOperation(ctx, *service, *request, out);
  }

  Expected<service::AccessState> state =
      service->Access(ctx, request->account.namespace_name, request->account.username, request->expected_uid);
  if (!state) {
    return state.error();
  }
  switch (info->command) {
    case AccessCommand::kList:
      return PrintAccessList(*state, out);
    case AccessCommand::kPlan:
      return PlanAndApply(ctx, *service, *state, request->desired, false, out);
    case AccessCommand::kApply:
      return PlanAndApply(ctx, *service, *state, request->desired, true, out);
    // Grant, replace and remove land here, since check has already returned. They turn the current
    // state into a full desired list, so they can share the planning path; a dry run stops after
    // the plan, as the plan command does.
    default: {
      Expected<std::vector<service::GrantSpec>> desired = ChangedGrants(info->command, *state, *request);
      if (!desired) {
        return desired.error();
      }
      return PlanAndApply(ctx, *service, *state, *desired, !flags.dry_run, out);
    }
  }
}

}  // namespace tessary::cli
