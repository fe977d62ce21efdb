#include <algorithm>
#include <ostream>

#include "cli/access_command.h"
#include "service/access/access_plan.h"

namespace tessary::cli {

Expected<std::vector<service::GrantSpec>> ChangedGrants(AccessCommand command,
                                                        const service::AccessState& state,
                                                        const AccessRequest& request) {
  // Two managed bindings may realise one grant; the desired list names it once.
  std::vector<service::GrantSpec> desired;
  const auto listed = [&desired](const service::GrantSpec& spec) {
    return std::find(desired.begin(), desired.end(), spec) != desired.end();
  };
  for (const service::Grant& grant : state.grants) {
    if (grant.managed && !listed(grant.spec)) {
      desired.push_back(grant.spec);
    }
  }
  if (command == AccessCommand::kRemove || command == AccessCommand::kReplace) {
    Expected<service::Grant> old = state.ManagedGrant(request.grant_id);
    if (!old) {
      return old.error();
    }
    desired.erase(std::remove(desired.begin(), desired.end(), old->spec), desired.end());
  }
  if ((command == AccessCommand::kGrant || command == AccessCommand::kReplace) && request.grant &&
      !listed(*request.grant)) {
    desired.push_back(*request.grant);
  }
  return desired;
}

Error PlanAndApply(const Context& ctx, const service::Service& service, const service::AccessState& state,
                   const std::vector<service::GrantSpec>& desired, bool apply, std::ostream& out) {
  const service::AccountRef& account = state.account;
  // The UID just read pins the plan to this account, not a re-created one.
  Expected<service::AccessPlan> plan =
      service.PlanAccess(ctx, account.namespace_name, account.username, account.uid, desired);
  if (!plan) {
    return plan.error();
  }
  out << plan->String() << '\n';
  if (!apply) {
    return {};
  }
  service::AccessReport report;
  Error err = service.ApplyAccess(ctx, *plan, report);
  // A partly applied plan shows what was done before the command fails.
  out << report.String() << '\n';
  return err;
}

}  // namespace tessary::cli
