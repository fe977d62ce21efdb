/*
 * Grants access in three stages: read what the account holds, plan towards the managed grants plus
 * the requested ones, then apply the plan. The UID found by the read is passed on to the plan, so
 * both concern the same account. Operation lines are written from what the apply step reports, not
 * from the plan, so they also cover a run that stopped halfway.
 */
#include <algorithm>

#include "service/access_plan.h"
#include "service/access_state.h"
#include "service/issue_steps.h"
#include "service/service.h"

namespace tessary::service {

namespace {

IssueOperation bindingLine(std::string_view action, const Grant& grant, std::string_view detail) {
  const bool namespaced = grant.Spec.Scope == kScopeNamespace;
  return internal::issueLine(action, namespaced ? "RoleBinding" : "ClusterRoleBinding",
                             namespaced ? grant.Spec.Namespace : "", grant.BindingName, detail);
}

// Keeps the first occurrence and its position: held A, B and requested B, C become A, B, C.
void addOnce(std::vector<GrantSpec>& specs, const GrantSpec& spec) {
  if (std::find(specs.begin(), specs.end(), spec) == specs.end()) {
    specs.push_back(spec);
  }
}

}  // namespace

Error Service::ensureBinding(const tessary::Context& ctx, const Options& options, Result& result) const {
  const std::vector<GrantSpec> requested = options.RequestedGrants();
  if (requested.empty()) {
    return {};
  }
  // Pinned to the account issuance has just checked, so a re-created account
  // of the same name never receives grants planned for the old one.
  auto state = Access(ctx, options.Namespace, options.Username, result.UID);
  if (!state) {
    return state.error();
  }
  // Issuance only ever adds: everything the account holds stays desired.
  std::vector<GrantSpec> desired;
  // Only managed grants are carried over; the others do not enter the desired list.
  for (const Grant& grant : state->Grants) {
    if (grant.Managed) {
      addOnce(desired, grant.Spec);
    }
  }
  for (const GrantSpec& spec : requested) {
    addOnce(desired, spec);
  }
  auto plan = PlanAccess(ctx, options.Namespace, options.Username, state->Account.UID, desired);
  if (!plan) {
    return plan.error();
  }
  AccessReport report;
  const Error applied = ApplyAccess(ctx, *plan, report);
  // A set error means failure here. The report is stored for the caller, and the loop below still
  // lists the changes made before the error is returned.
  if (applied) {
    result.AccessReport = report;
  }
  for (const AccessChange& change : report.Applied) {
    if (change.Action == kChangeAdd) {
      result.Operations.push_back(bindingLine("created", change.Grant, ""));
    } else if (change.Action == kChangeLabel) {
      result.Operations.push_back(bindingLine("updated", change.Grant, "labels"));
    } else if (change.Action == kChangeRemove) {
      result.Operations.push_back(bindingLine("deleted", change.Grant, ""));
    }
  }
  if (applied) {
    return applied;
  }
  // Reached only after a full apply, so "reused" lines never accompany a failure.
  for (const Grant& grant : plan->Kept) {
    result.Operations.push_back(bindingLine("reused", grant, "shared"));
  }
  return {};
}

}  // namespace tessary::service
