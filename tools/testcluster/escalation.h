#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/error.h"
#include "testcluster/resource_types.h"
#include "testcluster/store.h"
#include "testcluster/user_info.h"

namespace tessary::testcluster {

// The API server's guard against privilege escalation through RBAC writes.
// Outside system:masters, a user may create or change
// - a RoleBinding or ClusterRoleBinding only with the verb bind on the role
//   it names, or when the user already holds every rule of that role (in the
//   binding's namespace);
// - a Role or ClusterRole only with the verb escalate on it, or when the
//   user already holds every rule it lists.
// `object` is the object as it would be stored. The refusal is a 403 whose
// message lists the missing rules (and roles of the writer's bindings that
// could not be found) as the API server does; a binding naming a role that
// does not exist is that role's 404. Other kinds pass.
Error CheckEscalation(const StoreView& view, const UserInfo& user, const ResourceType& type,
                      const std::string& ns, const std::string& name, const nlohmann::json& object);

}  // namespace tessary::testcluster
