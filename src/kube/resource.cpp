/*
 * Builds API paths from a Resource, each method extending the previous one's result.
 */
#include "kube/resource.h"

#include "core/url_escape.h"

namespace tessary::kube {

std::string Resource::GroupVersion() const {
  return group.empty() ? std::string(version) : std::string(group) + "/" + std::string(version);
}

std::string Resource::BasePath() const {
  return group.empty() ? "/api/" + std::string(version) : "/apis/" + GroupVersion();
}

// For roles in `dev` this gives `/apis/rbac.authorization.k8s.io/v1/namespaces/dev/roles`. A
// namespace passed for a cluster-scoped kind is ignored.
std::string Resource::CollectionPath(std::string_view ns) const {
  std::string path = BasePath();
  if (namespaced && !ns.empty()) {
    path += "/namespaces/" + PathEscape(ns);
  }
  return path + "/" + std::string(plural);
}

// The name is escaped, so a slash in it cannot add a path segment.
std::string Resource::ItemPath(std::string_view ns, std::string_view name) const {
  return CollectionPath(namespaced ? ns : std::string_view()) + "/" + PathEscape(name);
}

}  // namespace tessary::kube
