#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "testcluster/status.h"
#include "testcluster/store.h"
#include "testcluster/user_info.h"

namespace tessary::testcluster {

// One operation to decide, as the authorizer sees it.
struct Attributes {
  UserInfo user;
  std::string verb;
  bool resource_request = true;
  std::string ns;
  std::string group;
  std::string version;
  std::string resource;
  std::string subresource;
  std::string name;
  std::string path;  // non-resource requests
};

struct Decision {
  bool allowed = false;
  // "RBAC: allowed by ClusterRoleBinding ..." when allowed through a binding;
  // "RBAC: <errors>" when denied while some bound role could not be found.
  std::string reason;
};

// Decides like the API server's authorizer chain: members of system:masters
// may do everything; then the built-in discovery bindings; then RBAC over the
// stored ClusterRoleBindings and, in a namespace, its RoleBindings.
Decision Authorize(const StoreView& view, const Attributes& attributes);

// True when one PolicyRule (JSON) allows the operation.
bool RuleAllows(const nlohmann::json& rule, const Attributes& attributes);

// The 403 answer for a denied request.
Status ForbiddenFor(const Attributes& attributes, const std::string& reason);

}  // namespace tessary::testcluster
