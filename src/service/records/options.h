#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "service/records/grant_spec.h"

namespace tessary::service {

inline constexpr std::string_view kModeCluster = "cluster";
inline constexpr std::string_view kModeNamespace = "namespace";
inline constexpr std::string_view kModeRole = "role";
inline constexpr std::string_view kModeNone = "none";

// One issuance request, filled by the front ends.
struct Options {
  // When set, the account must already exist with exactly this UID.
  std::string expected_uid;
  // When present, even empty, the grants to ensure; Mode and the role fields
  // are then ignored.
  std::optional<std::vector<GrantSpec>> grants;
  std::string username;
  std::string namespace_name;
  std::string duration;        // token lifetime in duration syntax, e.g. "24h"
  std::string mode;            // "cluster", "namespace", "role" or "none" when Grants is absent
  std::string role_namespace;  // namespace of the RoleBinding for modes "namespace" and "role"
  std::string role_name;       // the ClusterRole or Role to bind
  std::string server;          // API server URL for the kubeconfig; empty for the operator's
  std::string output;          // path of the new kubeconfig file
  bool insecure = false;       // skip server certificate verification in the kubeconfig

  // Checks names, duration, grants (or the mode and its role fields) and the
  // output path in that order; the first failure is the error. Server and
  // Insecure are checked during issuance.
  Error Validate() const;
  // Grants when present; otherwise the one grant Mode describes (none for
  // "none" or an unknown mode).
  [[nodiscard]] std::vector<GrantSpec> RequestedGrants() const;
  // The namespace of the first requested namespace-scoped grant, or "default".
  [[nodiscard]] std::string ContextNamespace() const;
};

}  // namespace tessary::service
