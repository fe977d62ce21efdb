/*
 * Typed forms of the RBAC roles and bindings, with the functions that read and write their JSON.
 * Each of the four object types carries a `kResource` that supplies its API path, kind and scope,
 * its metadata, its own typed fields, and a `raw` copy that Encode starts from.
 */
#pragma once

#include <string>
#include <vector>

#include "kube/json.h"
#include "kube/meta.h"
#include "kube/raw_json.h"
#include "kube/resource.h"

namespace tessary::kube {

inline constexpr std::string_view kRbacGroup = "rbac.authorization.k8s.io";

// DecodeRules fills this by position, and all fields have the same type: swapping two of them
// would still compile but mix up their values.
struct PolicyRule {
  std::vector<std::string> verbs{};
  std::vector<std::string> api_groups{};
  std::vector<std::string> resources{};
  std::vector<std::string> resource_names{};
  std::vector<std::string> non_resource_urls{};
};

// A binding subject as stored: kind "User", "Group" or "ServiceAccount".
struct Subject {
  // DecodeBinding fills these four by position too, so their order must match there.
  std::string kind{};
  std::string api_group{};
  std::string name{};
  std::string namespace_name{};
};

// Also filled by position, in the order group, kind, name.
struct RoleRef {
  std::string api_group{};
  std::string kind{};  // "Role" or "ClusterRole"
  std::string name{};
};

struct Role {
  static constexpr Resource kResource{kRbacGroup, "v1", "roles", "Role", true};
  ObjectMeta metadata{};
  std::vector<PolicyRule> rules{};
  RawJson raw{};
};

// aggregationRule is kept in `raw` only.
struct ClusterRole {
  static constexpr Resource kResource{kRbacGroup, "v1", "clusterroles", "ClusterRole", false};
  ObjectMeta metadata{};
  std::vector<PolicyRule> rules{};
  RawJson raw{};
};

// Applies within its own namespace, even when `role_ref` names a ClusterRole.
struct RoleBinding {
  static constexpr Resource kResource{kRbacGroup, "v1", "rolebindings", "RoleBinding", true};
  ObjectMeta metadata{};
  std::vector<Subject> subjects{};
  RoleRef role_ref{};
  RawJson raw{};
};

struct ClusterRoleBinding {
  // The final `false` marks the kind as cluster-scoped, so no namespace goes into its path.
  static constexpr Resource kResource{kRbacGroup, "v1", "clusterrolebindings", "ClusterRoleBinding", false};
  ObjectMeta metadata{};
  std::vector<Subject> subjects{};
  RoleRef role_ref{};
  RawJson raw{};
};

void Decode(const FieldReader& object, Role* out);
void Decode(const FieldReader& object, ClusterRole* out);
void Decode(const FieldReader& object, RoleBinding* out);
void Decode(const FieldReader& object, ClusterRoleBinding* out);
[[nodiscard]] Json Encode(const Role& role);
[[nodiscard]] Json Encode(const ClusterRole& role);
[[nodiscard]] Json Encode(const RoleBinding& binding);
[[nodiscard]] Json Encode(const ClusterRoleBinding& binding);

}  // namespace tessary::kube
