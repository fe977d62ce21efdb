#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kube/rbac_v1.h"

namespace tessary::service::internal {

// True when the binding with these subjects is one of the account's own:
// exactly one subject, of kind "ServiceAccount", with exactly this namespace
// and name. A binding shared with anyone else never counts, so listing and
// revocation leave such bindings alone.
[[nodiscard]] bool BindingNamesAccount(const std::vector<kube::Subject>& subjects, std::string_view ns,
                                       std::string_view username);

// "<roleRef kind>/<roleRef name> (cluster)", e.g. "ClusterRole/view (cluster)".
[[nodiscard]] std::string BindingDescription(const kube::ClusterRoleBinding& binding);
// "<roleRef kind>/<roleRef name> (<namespace>)", e.g. "Role/reader (team-a)".
[[nodiscard]] std::string BindingDescription(const kube::RoleBinding& binding);

}  // namespace tessary::service::internal
