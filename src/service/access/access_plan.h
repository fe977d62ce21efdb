#pragma once

#include <map>
#include <string>
#include <vector>

#include "service/records/access_report.h"
#include "service/records/account_ref.h"
#include "service/records/grant.h"
#include "service/records/grant_spec.h"

namespace tessary::service {

// A reviewed change of one account's managed grants: what stays, what is
// written (removals, then relabelling, then additions) and what is external
// and never touched. Valid only while the account, its bindings and the
// referenced roles stay as they were when it was made; ApplyAccess proves
// that before writing.
struct AccessPlan {
  AccountRef account;                 // UID as read when the plan was made
  std::vector<AccessChange> changes;  // in the order they will be made
  std::vector<Grant> kept;      // desired managed grants that stay (legacy ones also get a LABEL change)
  std::vector<Grant> external;  // grants that are not managed; never changed

  // Internal: never shown; they travel with the plan from review to application.
  std::vector<GrantSpec> desired;  // the desired grants exactly as given, to plan again at application
  std::string baseline;            // StateDigest of the state the plan was made from
  std::string signature;           // digest over the reviewed content; empty: not a reviewed plan
  // For every desired grant: digest of its GrantSpec -> fingerprint of its role.
  std::map<std::string, std::string> roles;

  // The plan as shown for review: account, kept grants, steps (with a warning
  // under a cluster-wide cluster-admin addition), external grants and the
  // closing notes, joined by "\n" without a final line feed.
  [[nodiscard]] std::string String() const;

  bool operator==(const AccessPlan&) const = default;
};

// The digest over the reviewed content of `plan`: account, baseline, roles,
// changes, kept and external grants (public grant fields only). Equal for two
// plans exactly when that content is equal.
[[nodiscard]] std::string PlanSignature(const AccessPlan& plan);

}  // namespace tessary::service
