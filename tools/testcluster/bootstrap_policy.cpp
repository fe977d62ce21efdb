/*
 * Builds a few ClusterRoles and their bindings as JSON in the shape of stored RBAC objects, so
 * that the code resolving rules can treat both alike. Each binding carries the same name as its
 * role, and that name is how the role is found through BootstrapView. Roles and bindings are built
 * on first use, then shared read-only for the life of the process.
 */
#include "testcluster/bootstrap_policy.h"

#include "testcluster/resource_types.h"

namespace tessary::testcluster {
namespace {

nlohmann::json ClusterRole(const std::string& name, nlohmann::json rules) {
  return {{"kind", "ClusterRole"},
          {"apiVersion", "rbac.authorization.k8s.io/v1"},
          {"metadata", {{"name", name}}},
          {"rules", std::move(rules)}};
}

// The name serves both the binding and its roleRef, so it must equal a role name used in
// BuildRoles.
nlohmann::json Binding(const std::string& name, const std::vector<std::string>& groups) {
  nlohmann::json subjects = nlohmann::json::array();
  for (const auto& g : groups) {
    subjects.push_back({{"kind", "Group"}, {"apiGroup", kRBACGroup}, {"name", g}});
  }
  return {{"kind", "ClusterRoleBinding"},
          {"apiVersion", "rbac.authorization.k8s.io/v1"},
          {"metadata", {{"name", name}}},
          {"roleRef", {{"apiGroup", kRBACGroup}, {"kind", "ClusterRole"}, {"name", name}}},
          {"subjects", subjects}};
}

ObjectMap BuildRoles() {
  ObjectMap roles;
  // The key is plural resource, namespace (empty for cluster scope) and name. In the value the
  // outermost braces are the list of rules and the next pair is one rule; with one level less the
  // list would become a single object.
  roles[{"clusterroles", "", "system:discovery"}] =
      ClusterRole("system:discovery", {{{"verbs", {"get"}},
                                        {"nonResourceURLs",
                                         {"/api", "/api/*", "/apis", "/apis/*", "/healthz", "/livez",
                                          "/openapi", "/openapi/*", "/readyz", "/version", "/version/"}}}});
  roles[{"clusterroles", "", "system:basic-user"}] = ClusterRole(
      "system:basic-user", {{{"verbs", {"create"}},
                             {"apiGroups", {"authorization.k8s.io"}},
                             {"resources", {"selfsubjectaccessreviews", "selfsubjectrulesreviews"}}},
                            {{"verbs", {"create"}},
                             {"apiGroups", {"authentication.k8s.io"}},
                             {"resources", {"selfsubjectreviews"}}}});
  // These paths are also in system:discovery, but this role is the one bound to unauthenticated
  // users too, who thus reach health and version without /api.
  roles[{"clusterroles", "", "system:public-info-viewer"}] =
      ClusterRole("system:public-info-viewer",
                  {{{"verbs", {"get"}},
                    {"nonResourceURLs", {"/healthz", "/livez", "/readyz", "/version", "/version/"}}}});
  return roles;
}

}  // namespace

const std::vector<nlohmann::json>& BootstrapBindings() {
  static const std::vector<nlohmann::json> kBindings = {
      Binding("system:basic-user", {"system:authenticated"}),
      Binding("system:discovery", {"system:authenticated"}),
      Binding("system:public-info-viewer", {"system:authenticated", "system:unauthenticated"}),
  };
  return kBindings;
}

const StoreView& BootstrapView() {
  static const ObjectMap kRoles = BuildRoles();
  // Built from kRoles, which therefore comes first and, being static, outlasts the view.
  static const StoreView kView(kRoles);
  return kView;
}

}  // namespace tessary::testcluster
