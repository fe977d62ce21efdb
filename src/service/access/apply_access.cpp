/*
 * Carries out a reviewed plan in stages: it plans again and compares signatures, dry-runs the
 * additions, rechecks the access state, then writes the changes one at a time in plan order. A
 * failure before the last stage leaves the cluster as it was. A failure during it stops the run
 * without undoing earlier steps, and the report then tells which steps were done, which failed and
 * which were not reached.
 */
#include "core/format.h"
#include "service/access/access_plan.h"
#include "service/access/internal.h"
#include "service/accounts/internal.h"
#include "service/encoding/digest.h"
#include "service/records/access_state.h"
#include "service/service.h"

namespace tessary::service {

namespace {

std::vector<std::string> StepLabels(const std::vector<AccessChange>& changes) {
  std::vector<std::string> labels;
  labels.reserve(changes.size());
  for (const AccessChange& change : changes) {
    labels.push_back(change.String());
  }
  return labels;
}

}  // namespace

Error Service::ApplyAccess(const tessary::Context& ctx, const AccessPlan& plan, AccessReport& report) const {
  // Clears what an earlier run left in the report; the errors returned before the preflight leave
  // it empty.
  report = AccessReport{};
  if (plan.signature.empty()) {
    return Error::New("a reviewed access plan is required");
  }
  // Catches edits to the digested fields. The desired list is not digested directly; it takes
  // effect through the new planning below, whose signature must match as well.
  if (PlanSignature(plan) != plan.signature) {
    return Error::New("reviewed plan was modified; create and review a new plan");
  }
  const AccountRef& target = plan.account;
  // Planning again with the UID pinned proves the account, its bindings and
  // the referenced roles unchanged since review; from here on the plan's own
  // changes, baseline and roles are used, which equal signatures prove identical.
  auto replanned = PlanAccess(ctx, target.namespace_name, target.username, target.uid, plan.desired);
  if (!replanned) {
    return replanned.error();
  }
  if (replanned->signature != plan.signature) {
    return Error::New("access or referenced roles changed; reload and review a new plan",
                      ErrorKind::kConflict);
  }

  const std::vector<std::string> labels = StepLabels(plan.changes);
  for (size_t i = 0; i < plan.changes.size(); ++i) {
    const AccessChange& change = plan.changes[i];
    // Removals and label changes get no dry run; they are checked against the live binding when
    // their turn comes.
    if (change.action != kChangeAdd) {
      continue;
    }
    if (Error err = internal::CreateGrant(*this, ctx, target.namespace_name, target.username, target.uid,
                                          change.grant, true)) {
      report.failed = "PREFLIGHT " + labels[i];
      // Nothing has been written yet, so every step is pending, including the one that failed. In
      // the write loop below the failed step is not listed as pending.
      report.pending = labels;
      return Errorf("grant preflight: %w", err);
    }
  }

  // The dry runs took time; prove nothing moved meanwhile before the first write.
  auto current = Access(ctx, target.namespace_name, target.username, target.uid);
  Error recheck = current ? Error() : current.error();
  if (!recheck && StateDigest(*current) != plan.baseline) {
    recheck = Error::New("access changed during preflight; reload and review", ErrorKind::kConflict);
  }
  if (recheck) {
    report.failed = "RECHECK access";
    report.pending = labels;
    return recheck;
  }

  for (size_t i = 0; i < plan.changes.size(); ++i) {
    const AccessChange& change = plan.changes[i];
    Error err;
    // The account is checked before each step, not just once, because it can be deleted or
    // replaced while earlier steps run.
    if (auto checked = internal::Account(*this, ctx, target.namespace_name, target.username, target.uid);
        !checked) {
      err = checked.error();
    }
    // A binding names its role, so a role edited since review would grant something else under the
    // same name. The fingerprint is read again right before the write and compared with the
    // reviewed one, stored under the digest of the grant's spec.
    if (!err && change.action == kChangeAdd) {
      auto fingerprint = internal::RoleFingerprint(*this, ctx, change.grant.spec);
      if (!fingerprint) {
        err = fingerprint.error();
      } else if (const auto reviewed = plan.roles.find(Digest(change.grant.spec));
                 reviewed == plan.roles.end() || reviewed->second != *fingerprint) {
        err = Error::New("role changed during apply");
      }
    }
    if (!err && change.action == kChangeAdd) {
      std::string created;
      // Creation and the orphan check are called separately here, not through ApplyGrantChange, so
      // that a binding that exists but could not be checked is reported as completed.
      err = internal::CreateGrant(*this, ctx, target.namespace_name, target.username, target.uid,
                                  change.grant, false, &created);
      bool unchecked = false;
      if (!err) {
        err = internal::RemoveOrphanedGrant(*this, ctx, target.namespace_name, target.username, target.uid,
                                            change.grant, created, &unchecked);
      }
      if (unchecked) {
        // The binding exists; only whether its account still does is unknown.
        report.completed.push_back(labels[i]);
        report.applied.push_back(change);
        report.failed = "CHECK account";
        report.pending.assign(labels.begin() + static_cast<std::ptrdiff_t>(i) + 1, labels.end());
        return Errorf(
            "binding created, but checking the account afterwards failed: %w; reload the account and review "
            "a new plan before retrying",
            err);
      }
    } else if (!err) {
      err =
          internal::ApplyGrantChange(*this, ctx, target.namespace_name, target.username, target.uid, change);
    }
    if (err) {
      report.failed = labels[i];
      // With four changes and a failure at i = 1, completed holds step 0, failed names step 1 and
      // pending holds steps 2 and 3.
      report.pending.assign(labels.begin() + static_cast<std::ptrdiff_t>(i) + 1, labels.end());
      return Errorf("%s: %w; reload the account and review a new plan before retrying", labels[i], err);
    }
    report.completed.push_back(labels[i]);
    report.applied.push_back(change);
  }
  return {};
}

}  // namespace tessary::service
