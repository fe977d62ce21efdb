#include "core/format.h"
#include "core/task_group.h"
#include "service/access/access_plan.h"
#include "service/access/desired_grants.h"
#include "service/access/internal.h"
#include "service/encoding/digest.h"
#include "service/records/access_state.h"
#include "service/records/grant_id.h"
#include "service/service.h"

namespace tessary::service {

namespace {

Grant NewGrant(const AccountRef& account, const GrantSpec& spec) {
  Grant grant;
  grant.ID = GrantID(account, spec);
  grant.Spec = spec;
  grant.BindingName = "tessary-" + account.Username + "-" + grant.ID;
  grant.Managed = true;
  grant.Source = std::string(kSourceTessary);
  return grant;
}

// The plan for `desired` on `state`, with the fingerprints of its roles in
// the order of `desired`.
Expected<AccessPlan> PlanFrom(const AccessState& state, const std::vector<GrantSpec>& desired,
                              std::vector<std::string> fingerprints) {
  AccessPlan plan;
  plan.desired = desired;
  plan.Account = state.Account;
  plan.baseline = stateDigest(state);
  for (size_t i = 0; i < desired.size(); ++i) {
    plan.roles[digest(desired[i])] = std::move(fingerprints[i]);
  }

  std::vector<bool> matched(desired.size(), false);
  std::vector<AccessChange> removals;
  std::vector<AccessChange> relabels;
  for (const Grant& grant : state.Grants) {
    if (grant.Source == kSourceStaleAccountUID || grant.Source == kSourceConflicting) {
      return Errorf("binding %s has %s; resolve its ownership before applying", grant.BindingName,
                    grant.Source);
    }
    if (!grant.Managed) {
      plan.External.push_back(grant);
      continue;
    }
    bool wanted = false;
    for (size_t i = 0; i < desired.size(); ++i) {
      if (desired[i] == grant.Spec) {
        matched[i] = true;
        wanted = true;
      }
    }
    if (!wanted) {
      removals.push_back({std::string(kChangeRemove), grant});
      continue;
    }
    plan.Kept.push_back(grant);
    if (grant.Legacy) {
      relabels.push_back({std::string(kChangeLabel), grant});
    }
  }

  plan.Changes = std::move(removals);
  plan.Changes.insert(plan.Changes.end(), relabels.begin(), relabels.end());
  for (size_t i = 0; i < desired.size(); ++i) {
    if (!matched[i]) {
      plan.Changes.push_back({std::string(kChangeAdd), NewGrant(plan.Account, desired[i])});
    }
  }
  plan.signature = planSignature(plan);
  return plan;
}

// The reads a plan needs besides the access state: each namespace-scoped
// grant's namespace and every grant's role, appended to `reads` so that they
// go out together with whatever else the caller reads.
void AddGrantReads(const Service& service, const std::vector<GrantSpec>& desired,
                   std::vector<std::string>& fingerprints, std::vector<GroupTask>& reads) {
  fingerprints.assign(desired.size(), "");
  for (size_t i = 0; i < desired.size(); ++i) {
    const GrantSpec& spec = desired[i];
    if (spec.Scope == kScopeNamespace) {
      reads.push_back([&service, &spec](const tessary::Context& c) {
        return service.RequireNamespace(c, spec.Namespace);
      });
    }
    reads.push_back(ReadInto(fingerprints[i], [&service, &spec](const tessary::Context& c) {
      return internal::roleFingerprint(service, c, spec);
    }));
  }
}

}  // namespace

Expected<AccessPlan> Service::PlanAccess(const tessary::Context& ctx, std::string_view ns,
                                         std::string_view username, std::string_view expectedUID,
                                         const std::vector<GrantSpec>& desired) const {
  if (Error err = internal::CheckDesiredGrants(desired)) {
    return err;
  }
  // The access state, the grants' namespaces and their roles are read
  // together; their errors keep the order of a plan read step by step.
  AccessState state;
  std::vector<std::string> fingerprints;
  std::vector<GroupTask> reads;
  reads.push_back(
      ReadInto(state, [&](const tessary::Context& c) { return Access(c, ns, username, expectedUID); }));
  AddGrantReads(*this, desired, fingerprints, reads);
  if (Error err = RunConcurrently(ctx, std::move(reads))) {
    return err;
  }
  return PlanFrom(state, desired, std::move(fingerprints));
}

Expected<AccessPlan> internal::planAccess(const Service& service, const tessary::Context& ctx,
                                          const AccessState& state, const std::vector<GrantSpec>& desired) {
  if (Error err = internal::CheckDesiredGrants(desired)) {
    return err;
  }
  std::vector<std::string> fingerprints;
  std::vector<GroupTask> reads;
  AddGrantReads(service, desired, fingerprints, reads);
  if (Error err = RunConcurrently(ctx, std::move(reads))) {
    return err;
  }
  return PlanFrom(state, desired, std::move(fingerprints));
}

}  // namespace tessary::service
