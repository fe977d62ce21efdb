#pragma once

#include <string>
#include <string_view>

namespace tessary::kube {

// Where a kind lives in the API: group (empty for the core group), version,
// plural resource name, kind, and whether objects belong to a namespace.
struct Resource {
  std::string_view group;
  std::string_view version;
  std::string_view plural;
  std::string_view kind;
  bool namespaced = false;

  // "v1" or "rbac.authorization.k8s.io/v1".
  [[nodiscard]] std::string GroupVersion() const;
  // "/api/v1" or "/apis/<group>/<version>".
  [[nodiscard]] std::string BasePath() const;
  // The collection in namespace `ns`; across all namespaces when `ns` is empty.
  [[nodiscard]] std::string CollectionPath(std::string_view ns) const;
  // One object; `ns` is ignored for cluster-scoped kinds.
  [[nodiscard]] std::string ItemPath(std::string_view ns, std::string_view name) const;
};

}  // namespace tessary::kube
