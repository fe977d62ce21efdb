#include <algorithm>
#include <chrono>
#include <optional>

#include "core/backoff.h"
#include "core/format.h"
#include "service/access/access_plan.h"
#include "service/access/internal.h"
#include "service/encoding/digest.h"
#include "service/issue/issue_steps.h"
#include "service/records/access_state.h"
#include "service/records/ownership.h"
#include "service/service.h"

namespace tessary::service {

namespace {

// Concurrent issuances for one account each add a binding that moves the
// ground under the others' plans; their refusals come before anything is
// written, and a plan made on a fresh read finds the other bindings in place
// and keeps them. With many at once that takes several rounds, so the pauses
// grow, and planning goes on until the caller's deadline (or this long
// without one).
constexpr Backoff kReplanBackoff{std::chrono::milliseconds(10), std::chrono::milliseconds(1280)};
constexpr std::chrono::seconds kReplanLimit{120};

IssueOperation BindingLine(std::string_view action, const Grant& grant, std::string_view detail) {
  const bool namespaced = grant.spec.scope == kScopeNamespace;
  return internal::IssueLine(action, namespaced ? "RoleBinding" : "ClusterRoleBinding",
                             namespaced ? grant.spec.namespace_name : "", grant.binding_name, detail);
}

void AddOnce(std::vector<GrantSpec>& specs, const GrantSpec& spec) {
  if (std::find(specs.begin(), specs.end(), spec) == specs.end()) {
    specs.push_back(spec);
  }
}

// A binding that names the account itself rather than one of its groups:
// only such a grant is particular to this account.
bool NamesAccount(const Grant& grant) {
  return std::any_of(grant.matched_subjects.begin(), grant.matched_subjects.end(),
                     [](const Subject& s) { return s.kind == "ServiceAccount" || s.kind == "User"; });
}

// Bindings labelled as this account's that it does not own: left by an
// earlier account of the same name, or with grant labels that do not fit.
// RoleBindings match subjects by name, so they already apply to this account.
Error RefuseInherited(const AccessState& state) {
  std::string found;
  int count = 0;
  for (const Grant& grant : state.grants) {
    if (grant.source != kSourceStaleAccountUID && grant.source != kSourceConflicting) {
      continue;
    }
    found += (count++ > 0 ? "; binding " : "binding ") + grant.binding_name + " has " + grant.source;
  }
  if (count == 0) {
    return {};
  }
  return Errorf("%s; resolve %s ownership before applying", found, count == 1 ? "its" : "their");
}

// Whether a role that this issuance asked for was written between two plans:
// that is a change to its own grant, not someone else's addition.
bool RequestedRolesChanged(const AccessPlan& before, const AccessPlan& after,
                           const std::vector<GrantSpec>& requested) {
  return std::any_of(requested.begin(), requested.end(), [&](const GrantSpec& spec) {
    const std::string key = Digest(spec);
    const auto was = before.roles.find(key);
    const auto is = after.roles.find(key);
    return was == before.roles.end() || is == after.roles.end() || was->second != is->second;
  });
}

// Issuance only ever adds: everything the account holds stays desired.
std::vector<GrantSpec> Desired(const AccessState& state, const std::vector<GrantSpec>& requested) {
  std::vector<GrantSpec> desired;
  for (const Grant& grant : state.grants) {
    if (grant.managed) {
      AddOnce(desired, grant.spec);
    }
  }
  for (const GrantSpec& spec : requested) {
    AddOnce(desired, spec);
  }
  return desired;
}

}  // namespace

Error internal::EnsureBinding(const Service& service, const tessary::Context& ctx, const Options& options,
                              const kube::ServiceAccount& serviceAccount, bool adopted, Result& result) {
  const std::vector<GrantSpec> requested = options.RequestedGrants();
  // Without grants to plan and no adoption to report, the account's own
  // labelled bindings are all that matter; a selector keeps the lists small.
  const bool everyBinding = !requested.empty() || adopted;
  auto state = internal::AccountAccess(service, ctx, options.namespace_name, options.username, result.uid,
                                       serviceAccount, everyBinding ? "" : AccountSelector(options.username));
  if (!state) {
    return state.error();
  }
  // A token handed out now would carry whatever these bindings grant.
  if (Error err = RefuseInherited(*state)) {
    return err;
  }
  if (adopted) {
    for (const Grant& grant : state->grants) {
      if (!grant.managed && NamesAccount(grant)) {
        result.operations.push_back(BindingLine("reused", grant, "external"));
      }
    }
  }
  if (requested.empty()) {
    return {};
  }

  const auto until = ctx.Deadline().value_or(tessary::Context::Clock::now() + kReplanLimit);
  std::optional<AccessPlan> refused;  // the last plan that was refused
  Error refusal;
  for (int attempt = 0;; ++attempt) {
    // Planned from the state just read, so that what the account held at
    // that moment is exactly what stays.
    auto plan = internal::PlanAccess(service, ctx, *state, Desired(*state, requested));
    if (!plan) {
      return plan.error();
    }
    if (refused && RequestedRolesChanged(*refused, *plan, requested)) {
      return refusal;
    }
    for (const AccessChange& change : plan->changes) {
      if (change.action == kChangeRemove) {
        return Error::New("access changed; review the account again");
      }
    }
    AccessReport report;
    Error applied = service.ApplyAccess(ctx, *plan, report);
    // Refused before anything was written because the account's bindings
    // moved (another issuance, an edit): plan again on what is there now.
    const auto pause = kReplanBackoff.Pause(attempt);
    if (applied && IsConflict(applied) && report.completed.empty() &&
        tessary::Context::Clock::now() + pause < until) {
      if (Error stopped = ctx.Sleep(pause)) {
        return stopped;
      }
      state = service.Access(ctx, options.namespace_name, options.username, result.uid);
      if (!state) {
        return state.error();
      }
      if (Error err = RefuseInherited(*state)) {
        return err;
      }
      refused = std::move(*plan);
      refusal = std::move(applied);
      continue;
    }
    if (applied) {
      result.access_report = report;
    }
    for (const AccessChange& change : report.applied) {
      if (change.action == kChangeAdd) {
        result.operations.push_back(BindingLine("created", change.grant, ""));
      } else if (change.action == kChangeLabel) {
        result.operations.push_back(BindingLine("updated", change.grant, "labels"));
      } else if (change.action == kChangeRemove) {
        result.operations.push_back(BindingLine("deleted", change.grant, ""));
      }
    }
    if (applied) {
      return applied;
    }
    for (const Grant& grant : plan->kept) {
      result.operations.push_back(BindingLine("reused", grant, "shared"));
    }
    return {};
  }
}

}  // namespace tessary::service
