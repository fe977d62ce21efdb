/*
 * Builds a fixed set of namespaces, roles and one binding as JSON and creates them in a running
 * server. The rule lists are layered: the edit list starts as a copy of the view list and the
 * admin list as a copy of the edit list, so a rule added low down reaches the roles above it.
 * Small helpers shape rules and metadata, SeedObjects puts the results in creation order, and Seed
 * passes them to Server::Create one at a time. Nothing is shared between calls except the two
 * constant verb lists.
 */
#include "testcluster/seed.h"

#include <nlohmann/json.hpp>

#include "core/format.h"

namespace tessary::testcluster {
namespace {

using nlohmann::json;

// The verb lists are built during static initialization, so the rule functions must not be called
// from another file's static initializers, which may run earlier.
const json kRead = {"get", "list", "watch"};
const json kWrite = {"create", "delete", "deletecollection", "patch", "update"};

// Braced strings become JSON arrays, so Rule({"batch"}, {"jobs"}, kRead) gives apiGroups
// ["batch"], resources ["jobs"] and the three read verbs. The group "" is the core API group.
json Rule(json groups, json resources, json verbs) {
  return {{"apiGroups", std::move(groups)}, {"resources", std::move(resources)}, {"verbs", std::move(verbs)}};
}

// RBAC matches a subresource by its full name, so "pods" does not cover "pods/log" and each one is
// listed. Secrets are left out on purpose of the role: they become readable first in EditRules.
json ViewRules() {
  return json::array({
      Rule({""},
           {"configmaps", "endpoints", "persistentvolumeclaims", "persistentvolumeclaims/status", "pods",
            "replicationcontrollers", "replicationcontrollers/scale", "serviceaccounts", "services",
            "services/status"},
           kRead),
      Rule({""},
           {"bindings", "events", "limitranges", "namespaces/status", "pods/log", "pods/status",
            "replicationcontrollers/status", "resourcequotas", "resourcequotas/status"},
           kRead),
      Rule({""}, {"namespaces"}, kRead),
      Rule({"apps"},
           {"controllerrevisions", "daemonsets", "daemonsets/status", "deployments", "deployments/scale",
            "deployments/status", "replicasets", "replicasets/scale", "replicasets/status", "statefulsets",
            "statefulsets/scale", "statefulsets/status"},
           kRead),
      Rule({"batch"}, {"cronjobs", "cronjobs/status", "jobs", "jobs/status"}, kRead),
      Rule({"autoscaling"}, {"horizontalpodautoscalers", "horizontalpodautoscalers/status"}, kRead),
      Rule({"networking.k8s.io"}, {"ingresses", "ingresses/status", "networkpolicies"}, kRead),
      Rule({"policy"}, {"poddisruptionbudgets", "poddisruptionbudgets/status"}, kRead),
  });
}

// RBAC rules add up, so a resource may appear in several. Configmaps, for example, get their read
// verbs from ViewRules and their write verbs from a rule here.
json EditRules() {
  json rules = ViewRules();
  // Elements of a braced list are const, so r is a copy, which can then be moved into the array.
  for (json r : {
           Rule({""},
                {"pods/attach", "pods/exec", "pods/portforward", "pods/proxy", "secrets", "services/proxy"},
                kRead),
           Rule({""}, {"serviceaccounts"}, {"impersonate"}),
           Rule({""}, {"pods", "pods/attach", "pods/exec", "pods/portforward", "pods/proxy"}, kWrite),
           Rule({""}, {"pods/eviction"}, {"create"}),
           Rule({""},
                {"configmaps", "events", "persistentvolumeclaims", "replicationcontrollers",
                 "replicationcontrollers/scale", "secrets", "serviceaccounts", "services", "services/proxy"},
                kWrite),
           Rule({""}, {"serviceaccounts/token"}, {"create"}),
           Rule({"apps"},
                {"daemonsets", "deployments", "deployments/rollback", "deployments/scale", "replicasets",
                 "replicasets/scale", "statefulsets", "statefulsets/scale"},
                kWrite),
           Rule({"batch"}, {"cronjobs", "jobs"}, kWrite),
           Rule({"autoscaling"}, {"horizontalpodautoscalers"}, kWrite),
           Rule({"networking.k8s.io"}, {"ingresses", "networkpolicies"}, kWrite),
           Rule({"policy"}, {"poddisruptionbudgets"}, kWrite),
       }) {
    rules.push_back(std::move(r));
  }
  return rules;
}

json AdminRules() {
  json rules = EditRules();
  rules.push_back(Rule({"authorization.k8s.io"}, {"localsubjectaccessreviews"}, {"create"}));
  // Neither ViewRules nor EditRules mentions these resources, so this rule has to grant the read
  // verbs as well as the write verbs.
  rules.push_back(Rule({"rbac.authorization.k8s.io"}, {"rolebindings", "roles"},
                       {"create", "delete", "deletecollection", "get", "list", "patch", "update", "watch"}));
  return rules;
}

// Leaving ns empty omits the key, as cluster-scoped objects need; Server::Create takes the
// namespace from this metadata.
json Meta(const std::string& name, const std::string& ns = "") {
  json meta = {{"name", name}};
  if (!ns.empty()) {
    meta["namespace"] = ns;
  }
  return meta;
}

json DefaultRole(const std::string& name, json rules) {
  json meta = Meta(name);
  // The double braces make an object with one entry. Single braces around two strings would make
  // an array.
  meta["labels"] = {{"kubernetes.io/bootstrapping", "rbac-defaults"}};
  meta["annotations"] = {{"rbac.authorization.kubernetes.io/autoupdate", "true"}};
  return {{"metadata", meta}, {"rules", std::move(rules)}};
}

}  // namespace

// Namespaces come first because the roles at the end live in them. Objects carry no kind or
// apiVersion; the resource name selects the type. The cluster-admin role needs its second rule
// because a resource wildcard does not cover non-resource URLs, and its binding borrows just the
// metadata from DefaultRole, dropping the null rules.
std::vector<SeedObject> SeedObjects() {
  return {
      {"namespaces", {{"metadata", Meta("team-a")}}},
      {"namespaces", {{"metadata", Meta("team-b")}}},
      {"clusterroles",
       DefaultRole("cluster-admin",
                   json::array({Rule({"*"}, {"*"}, {"*"}), {{"nonResourceURLs", {"*"}}, {"verbs", {"*"}}}}))},
      {"clusterroles", DefaultRole("admin", AdminRules())},
      {"clusterroles", DefaultRole("edit", EditRules())},
      {"clusterroles", DefaultRole("view", ViewRules())},
      {"clusterrolebindings",
       {{"metadata", DefaultRole("cluster-admin", nullptr)["metadata"]},
        {"roleRef",
         {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "ClusterRole"}, {"name", "cluster-admin"}}},
        {"subjects",
         {{{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "Group"}, {"name", "system:masters"}}}}}},
      {"roles",
       {{"metadata", Meta("reader", "team-a")},
        {"rules", json::array({Rule({""}, {"pods", "pods/log", "configmaps"}, kRead)})}}},
      {"roles",
       {{"metadata", Meta("deployer", "team-b")},
        {"rules", json::array({Rule({"apps"}, {"deployments", "deployments/scale"},
                                    {"get", "list", "watch", "create", "update", "patch", "delete"})})}}},
  };
}

// Stops at the first error other than "already exists" and leaves the objects created before it in
// place, so a later call can pick up from there. An existing object is not compared with the seed
// or updated.
Error Seed(Server& server) {
  for (const SeedObject& item : SeedObjects()) {
    Expected<json> created = server.Create(item.resource, item.object);
    if (!created && !IsAlreadyExists(created.error())) {
      return Errorf("seed %s: %w", item.resource.c_str(), created.error());
    }
  }
  return {};
}

}  // namespace tessary::testcluster
