#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/expected.h"
#include "kube/core_v1.h"

namespace tessary::service {
struct Service;
}

// The account steps that operations are made of; internal to the access
// service and reachable by its tests.
namespace tessary::service::internal {

// The managed ServiceAccount ns/username as stored. Refuses an invalid name,
// an account not managed by tessary, one being deleted and, when
// `expectedUID` is set, one whose UID differs.
[[nodiscard]] Expected<kube::ServiceAccount> Account(const Service& service, const Context& ctx,
                                                     std::string_view ns, std::string_view username,
                                                     std::string_view expectedUID);

// Deletes the managed bindings labelled with `username` (every managed
// binding when empty) whose only subject is the account ns/username.
// `removed` (optional) receives each one removed, as "ClusterRoleBinding
// name" or "RoleBinding namespace/name".
[[nodiscard]] Error CleanupBindings(const Service& service, const Context& ctx, std::string_view ns,
                                    std::string_view username, std::vector<std::string>* removed = nullptr);

}  // namespace tessary::service::internal
