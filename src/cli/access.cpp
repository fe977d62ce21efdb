#include <iomanip>
#include <ostream>

#include "cli/access_command.h"
#include "cli/commands.h"
#include "core/format.h"

namespace tessary::cli {

void printAccessUsage(std::ostream& out) {
  out << "Usage: tessary access <command> [flags]\n\nCommands:\n";
  for (const AccessCommandInfo& info : kAccessCommands) {
    out << "  " << std::left << std::setw(10) << info.name << info.description << '\n';
  }
  out << "\nRun tessary access <command> --help for flags.\n";
}

Error runAccess(const Context& ctx, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err, const std::string& kubeconfig) {
  if (args.empty() || args.front() == "--help" || args.front() == "-h") {
    printAccessUsage(out);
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
  useCommandUsage(fs);
  AccessFlags flags;
  declareAccessFlags(fs, info->command, flags, kubeconfig);
  const std::vector<std::string> command_args(args.begin() + 1, args.end());
  if (Error parse_err = parseCommandLine(fs, command_args, StrayArguments::kUnnamed)) {
    return helpIsSuccess(parse_err);
  }
  Expected<AccessRequest> request = validateAccessRequest(info->command, flags);
  if (!request) {
    return request.error();
  }

  Expected<service::Service> service = connectCluster(flags.common.kubeconfig, flags.common.context);
  if (!service) {
    return service.error();
  }
  if (info->command == AccessCommand::kCheck) {
    return checkOperation(ctx, *service, *request, out);
  }

  Expected<service::AccessState> state =
      service->Access(ctx, request->account.Namespace, request->account.Username, request->expected_uid);
  if (!state) {
    return state.error();
  }
  switch (info->command) {
    case AccessCommand::kList:
      return printAccessList(*state, out);
    case AccessCommand::kPlan:
      return planAndApply(ctx, *service, *state, request->desired, false, out);
    case AccessCommand::kApply:
      return planAndApply(ctx, *service, *state, request->desired, true, out);
    default: {
      Expected<std::vector<service::GrantSpec>> desired = changedGrants(info->command, *state, *request);
      if (!desired) {
        return desired.error();
      }
      return planAndApply(ctx, *service, *state, *desired, !flags.dry_run, out);
    }
  }
}

}  // namespace tessary::cli
