/*
 * Compares the grants an account has with the grants it should have and produces the changes that
 * lead from one to the other. PlanAccess checks the request and reads the current state, then
 * planAccess does the comparison on that snapshot. The plan also carries a digest of the state and
 * a fingerprint of each requested role, and is signed at the end. Nothing is written to the
 * cluster here.
 */
#include "core/format.h"
#include "service/access_plan.h"
#include "service/access_state.h"
#include "service/desired_grants.h"
#include "service/digest.h"
#include "service/grant_id.h"
#include "service/service.h"

namespace tessary::service {

namespace {

Grant NewGrant(const AccountRef& account, const GrantSpec& spec) {
  Grant grant;
  // The binding name below contains the ID, so the ID has to be set first.
  grant.ID = GrantID(account, spec);
  grant.Spec = spec;
  grant.BindingName = "tessary-" + account.Username + "-" + grant.ID;
  grant.Managed = true;
  grant.Source = std::string(kSourceTessary);
  return grant;
}

}  // namespace

Expected<AccessPlan> Service::PlanAccess(const tessary::Context& ctx, std::string_view ns,
                                         std::string_view username, std::string_view expectedUID,
                                         const std::vector<GrantSpec>& desired) const {
  // Checked before Access so that a malformed request fails without reading the account.
  if (Error err = internal::CheckDesiredGrants(desired)) {
    return err;
  }
  auto state = Access(ctx, ns, username, expectedUID);
  if (!state) {
    return state.error();
  }
  return planAccess(ctx, *state, desired);
}

Expected<AccessPlan> Service::planAccess(const tessary::Context& ctx, const AccessState& state,
                                         const std::vector<GrantSpec>& desired) const {
  AccessPlan plan;
  plan.desired = desired;
  if (Error err = internal::CheckDesiredGrants(desired)) {
    return err;
  }
  plan.Account = state.Account;
  plan.baseline = stateDigest(state);

  for (const GrantSpec& spec : desired) {
    // Only namespace-scoped specs name a namespace that has to exist.
    if (spec.Scope == kScopeNamespace) {
      if (Error err = RequireNamespace(ctx, spec.Namespace)) {
        return err;
      }
    }
    auto fingerprint = roleFingerprint(ctx, spec);
    if (!fingerprint) {
      return fingerprint.error();
    }
    // Keyed by the digest of the spec, so a role's fingerprint can be found again from the spec
    // alone.
    plan.roles[digest(spec)] = std::move(*fingerprint);
  }

  std::vector<bool> matched(desired.size(), false);
  std::vector<AccessChange> removals;
  std::vector<AccessChange> relabels;
  for (const Grant& grant : state.Grants) {
    // Tested before Managed, so that such a binding stops the whole plan instead of being filed as
    // external, kept or removed.
    if (grant.Source == kSourceStaleAccountUID || grant.Source == kSourceConflicting) {
      return Errorf("binding %s has %s; resolve its ownership before applying", grant.BindingName,
                    grant.Source);
    }
    // External grants are listed but never matched against the request. A desired spec that only
    // an external binding provides still gets its own ADD.
    if (!grant.Managed) {
      plan.External.push_back(grant);
      continue;
    }
    bool wanted = false;
    // Several managed grants may share one spec; each is kept, and the spec counts as matched.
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

  // The order is removals, relabels, additions. With A and B desired, and a legacy A and a C
  // managed, the changes are REMOVE C, LABEL A, ADD B, and A is also in Kept.
  plan.Changes = std::move(removals);
  plan.Changes.insert(plan.Changes.end(), relabels.begin(), relabels.end());
  for (size_t i = 0; i < desired.size(); ++i) {
    if (!matched[i]) {
      plan.Changes.push_back({std::string(kChangeAdd), NewGrant(plan.Account, desired[i])});
    }
  }
  // Must stay last, so that the signature is computed from the finished plan.
  plan.signature = planSignature(plan);
  return plan;
}

}  // namespace tessary::service
