#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace tessary::service {

inline constexpr std::string_view kScopeCluster = "cluster";
inline constexpr std::string_view kScopeNamespace = "namespace";
inline constexpr std::string_view kKindRole = "Role";
inline constexpr std::string_view kKindClusterRole = "ClusterRole";

// One desired grant: an existing role bound to an account, cluster-wide (a
// ClusterRoleBinding) or in one namespace (a RoleBinding). Equal when all four
// fields are equal byte for byte. JSON keys: "scope", "namespace" (left out
// when empty), "roleKind", "roleName".
struct GrantSpec {
  std::string scope;           // "cluster" or "namespace"
  std::string namespace_name;  // target namespace of a "namespace" grant; empty for "cluster"
  std::string role_kind;       // "Role" or "ClusterRole"
  std::string role_name;

  // Checks scope, namespace, kind and role name in that order; the first
  // failure is the error.
  Error Validate() const;
  // "<namespace> · <kind>/<name>", or "cluster-wide · <kind>/<name>" for the
  // cluster scope.
  [[nodiscard]] std::string String() const;

  bool operator==(const GrantSpec&) const = default;
};

}  // namespace tessary::service
