#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/expected.h"
#include "kube/core_v1.h"
#include "service/access/access_plan.h"
#include "service/records/access_report.h"
#include "service/records/access_state.h"
#include "service/records/grant.h"
#include "service/records/grant_spec.h"
#include "service/service.h"

// The access steps that operations are made of: discovery, planning and the
// single writes of a plan. Internal to the access service and reachable by
// its tests.
namespace tessary::service::internal {

// Reads the account whose access is discovered; its error ends discovery.
using AccountRead = std::function<Expected<kube::ServiceAccount>(const tessary::Context&)>;

// The access state of the account `read` returns. The account and both
// binding lists are read together; the account's error comes first. A label
// selector limits the lists to the bindings it selects.
Expected<AccessState> DiscoverAccess(const Service& service, const tessary::Context& ctx, std::string_view ns,
                                     std::string_view username, const AccountRead& read,
                                     std::string_view labelSelector = "");

// The access state of `serviceAccount`, already read by the caller. With a
// label selector only the bindings carrying those labels are read (and so
// only they can be found).
Expected<AccessState> AccountAccess(const Service& service, const tessary::Context& ctx, std::string_view ns,
                                    std::string_view username, std::string_view expectedUID,
                                    const kube::ServiceAccount& serviceAccount,
                                    std::string_view labelSelector = "");

// The plan from a state already read, for callers that decide on that same state.
Expected<AccessPlan> PlanAccess(const Service& service, const tessary::Context& ctx, const AccessState& state,
                                const std::vector<GrantSpec>& desired);

// The digest of the role `spec` binds as read; an error when it does not exist.
Expected<std::string> RoleFingerprint(const Service& service, const tessary::Context& ctx,
                                      const GrantSpec& spec);

// Creates the binding of `grant` for account ns/username (UID `uid`). A
// binding that already exists exactly as it would be created counts as
// created; `created` receives the stored binding's UID.
Error CreateGrant(const Service& service, const tessary::Context& ctx, std::string_view ns,
                  std::string_view username, std::string_view uid, const Grant& grant, bool dryRun,
                  std::string* created = nullptr);

// After a binding was created for account `uid`: when that account is gone
// (deleted, terminating or replaced), removes the binding again and fails.
// When the account cannot be read the binding stays, the read error is
// returned as is and `unchecked` (optional) is set.
Error RemoveOrphanedGrant(const Service& service, const tessary::Context& ctx, std::string_view ns,
                          std::string_view username, std::string_view uid, const Grant& grant,
                          std::string_view bindingUID, bool* unchecked = nullptr);

// Makes one change of a plan after checking that its binding is still as planned.
Error ApplyGrantChange(const Service& service, const tessary::Context& ctx, std::string_view ns,
                       std::string_view username, std::string_view uid, const AccessChange& change);

}  // namespace tessary::service::internal
