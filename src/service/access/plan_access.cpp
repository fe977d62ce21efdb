/*
 * Works out which changes make an account's managed grants equal a desired list, without writing
 * to the cluster. Both entry points validate the list, run the needed reads concurrently and pass
 * the results to PlanFrom; they differ in whether the access state is read here or supplied.
 * PlanFrom sorts the existing grants into external, kept and removed ones, and adds each desired
 * grant that no managed binding matched.
 */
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

// Describes a binding that does not exist yet, so its UID, resourceVersion and fingerprint are not
// set. The name is built from username and grant ID: username "ci" and ID "x1" give
// "tessary-ci-x1".
Grant NewGrant(const AccountRef& account, const GrantSpec& spec) {
  Grant grant;
  grant.id = GrantID(account, spec);
  grant.spec = spec;
  grant.binding_name = "tessary-" + account.username + "-" + grant.id;
  grant.managed = true;
  grant.source = std::string(kSourceTessary);
  return grant;
}

// The plan for `desired` on `state`, with the fingerprints of its roles in
// the order of `desired`.
Expected<AccessPlan> PlanFrom(const AccessState& state, const std::vector<GrantSpec>& desired,
                              std::vector<std::string> fingerprints) {
  AccessPlan plan;
  plan.desired = desired;
  plan.account = state.account;
  plan.baseline = StateDigest(state);
  for (size_t i = 0; i < desired.size(); ++i) {
    // Entry i of the fingerprints belongs to desired grant i, so both lists must have the same
    // length and order.
    plan.roles[Digest(desired[i])] = std::move(fingerprints[i]);
  }

  std::vector<bool> matched(desired.size(), false);
  std::vector<AccessChange> removals;
  std::vector<AccessChange> relabels;
  for (const Grant& grant : state.grants) {
    // One such binding stops the whole plan. This comes before the managed test so that it is not
    // listed as merely external.
    if (grant.source == kSourceStaleAccountUID || grant.source == kSourceConflicting) {
      return Errorf("binding %s has %s; resolve its ownership before applying", grant.binding_name,
                    grant.source);
    }
    if (!grant.managed) {
      plan.external.push_back(grant);
      continue;
    }
    bool wanted = false;
    // The list holds no duplicates, so a binding matches at most one entry. Several bindings may
    // match the same entry, and then all of them are kept.
    for (size_t i = 0; i < desired.size(); ++i) {
      if (desired[i] == grant.spec) {
        matched[i] = true;
        wanted = true;
      }
    }
    if (!wanted) {
      removals.push_back({std::string(kChangeRemove), grant});
      continue;
    }
    plan.kept.push_back(grant);
    if (grant.legacy) {
      relabels.push_back({std::string(kChangeLabel), grant});
    }
  }

  // Say A and B are desired and the account holds managed grants A, which is legacy, and C. The
  // changes are then: remove C, label A, add B; A is also listed as kept.
  plan.changes = std::move(removals);
  plan.changes.insert(plan.changes.end(), relabels.begin(), relabels.end());
  for (size_t i = 0; i < desired.size(); ++i) {
    if (!matched[i]) {
      plan.changes.push_back({std::string(kChangeAdd), NewGrant(plan.account, desired[i])});
    }
  }
  // Comes last because it digests the fields filled above; a later change to one of them would
  // make ApplyAccess refuse the plan.
  plan.signature = PlanSignature(plan);
  return plan;
}

// The reads a plan needs besides the access state: each namespace-scoped
// grant's namespace and every grant's role, appended to `reads` so that they
// go out together with whatever else the caller reads.
void AddGrantReads(const Service& service, const std::vector<GrantSpec>& desired,
                   std::vector<std::string>& fingerprints, std::vector<GroupTask>& reads) {
  // Sized once before the tasks are made: each task fills its own element, and growing the vector
  // later would move the elements away from under them.
  fingerprints.assign(desired.size(), "");
  for (size_t i = 0; i < desired.size(); ++i) {
    const GrantSpec& spec = desired[i];
    if (spec.scope == kScopeNamespace) {
      // The tasks hold references to the service and to the entries of `desired`, so both must
      // outlive the concurrent run.
      reads.emplace_back([&service, &spec](const tessary::Context& c) {
        return service.RequireNamespace(c, spec.namespace_name);
      });
    }
    reads.push_back(ReadInto(fingerprints[i], [&service, &spec](const tessary::Context& c) {
      return internal::RoleFingerprint(service, c, spec);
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
  // The state and the fingerprints may be used only after this returns without error; until then
  // the tasks may still be filling them.
  if (Error err = RunConcurrently(ctx, std::move(reads))) {
    return err;
  }
  return PlanFrom(state, desired, std::move(fingerprints));
}

// Takes the state as given and does not read it again, so the baseline describes what the caller
// saw, not what the cluster holds by now.
Expected<AccessPlan> internal::PlanAccess(const Service& service, const tessary::Context& ctx,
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
