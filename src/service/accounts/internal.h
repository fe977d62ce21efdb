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
// binding when empty) whose only subject is the account ns/username: those
// labelled with `deletedUID` (the account just deleted; empty when it was
// already gone), with no account UID, or with the UID of an earlier account.
// Bindings labelled with the UID of the account of that name that lives now
// stay. `removed` and `kept` (optional) receive each binding removed or left,
// as "ClusterRoleBinding name" or "RoleBinding namespace/name".
[[nodiscard]] Error CleanupBindings(const Service& service, const Context& ctx, std::string_view ns,
                                    std::string_view username, std::string_view deletedUID,
                                    std::vector<std::string>* removed = nullptr,
                                    std::vector<std::string>* kept = nullptr);

}  // namespace tessary::service::internal
