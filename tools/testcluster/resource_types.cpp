/*
 * Builds the table of resources the server offers and answers lookups in it. BuildTypes fills the
 * table once, on the first AllResourceTypes call, from the Stored and Review helpers; the Find
 * functions scan it linearly and return pointers into it. The table is never modified afterwards,
 * so those pointers and the references from the shorthands stay valid until the program exits.
 */
#include "testcluster/resource_types.h"

namespace tessary::testcluster {
namespace {

const std::vector<std::string> kObjectVerbs = {"create", "delete", "get", "list", "patch", "update", "watch"};
const std::vector<std::string> kCreateOnly = {"create"};

ResourceType Stored(std::string group, std::string plural, std::string singular, std::string kind,
                    bool namespaced, NameRule rule, std::vector<std::string> short_names) {
  ResourceType t;
  t.group = std::move(group);
  t.version = "v1";
  t.plural = std::move(plural);
  t.singular = std::move(singular);
  t.kind = std::move(kind);
  t.namespaced = namespaced;
  t.name_rule = rule;
  t.short_names = std::move(short_names);
  t.verbs = kObjectVerbs;
  // Compares t.group, not the parameter `group`, which has been moved from by now. Only RBAC kinds
  // get true.
  t.create_on_update = t.group == kRBACGroup;
  return t;
}

// Review types accept only create and keep no objects. With `stored` false, FindStoredType and
// FindTypeByKind pass over them, while FindResourceType still finds them.
ResourceType Review(std::string group, std::string plural, std::string singular, std::string kind,
                    bool namespaced) {
  ResourceType t;
  t.group = std::move(group);
  t.version = "v1";
  t.plural = std::move(plural);
  t.singular = std::move(singular);
  t.kind = std::move(kind);
  t.namespaced = namespaced;
  t.stored = false;
  t.verbs = kCreateOnly;
  return t;
}

// The order of the pushes is the order callers see in AllResourceTypes. Groups appear in the same
// sequence as in ServedGroupVersions, and a new group has to be added there too.
std::vector<ResourceType> BuildTypes() {
  std::vector<ResourceType> types;
  const std::string rbac(kRBACGroup);
  types.push_back(Stored("", "namespaces", "namespace", "Namespace", false, NameRule::kDNSLabel, {"ns"}));
  types.push_back(Stored("", "serviceaccounts", "serviceaccount", "ServiceAccount", true,
                         NameRule::kDNSSubdomain, {"sa"}));
  // back() is the type pushed just before, so a subresource line must directly follow its parent.
  // The kind here belongs to another group than the parent's, so the group is spelled out.
  types.back().subresources.push_back({"token", "authentication.k8s.io", "v1", "TokenRequest", kCreateOnly});
  types.push_back(Stored("", "pods", "pod", "Pod", true, NameRule::kDNSSubdomain, {"po"}));
  types.back().subresources.push_back({"log", "", "v1", "Pod", {"get"}});
  types.push_back(Stored("", "configmaps", "configmap", "ConfigMap", true, NameRule::kDNSSubdomain, {"cm"}));
  types.push_back(Stored("", "secrets", "secret", "Secret", true, NameRule::kDNSSubdomain, {}));
  types.push_back(
      Stored("apps", "deployments", "deployment", "Deployment", true, NameRule::kDNSSubdomain, {"deploy"}));
  // "autoscaling" is only the group of the Scale kind; it isn't among the served group versions.
  types.back().subresources.push_back({"scale", "autoscaling", "v1", "Scale", {"get", "patch", "update"}});
  types.push_back(
      Review("authentication.k8s.io", "selfsubjectreviews", "selfsubjectreview", "SelfSubjectReview", false));
  types.push_back(Review("authorization.k8s.io", "localsubjectaccessreviews", "localsubjectaccessreview",
                         "LocalSubjectAccessReview", true));
  types.push_back(Review("authorization.k8s.io", "selfsubjectaccessreviews", "selfsubjectaccessreview",
                         "SelfSubjectAccessReview", false));
  types.push_back(Review("authorization.k8s.io", "subjectaccessreviews", "subjectaccessreview",
                         "SubjectAccessReview", false));
  types.push_back(Stored(rbac, "clusterrolebindings", "clusterrolebinding", "ClusterRoleBinding", false,
                         NameRule::kPathSegment, {}));
  types.push_back(
      Stored(rbac, "clusterroles", "clusterrole", "ClusterRole", false, NameRule::kPathSegment, {}));
  types.push_back(
      Stored(rbac, "rolebindings", "rolebinding", "RoleBinding", true, NameRule::kPathSegment, {}));
  types.push_back(Stored(rbac, "roles", "role", "Role", true, NameRule::kPathSegment, {}));
  return types;
}

// Falls back to an empty ResourceType when the name isn't in the table, so the returned reference
// is always bound to a static object. The names passed below must match the plurals in BuildTypes
// exactly.
const ResourceType& MustFind(std::string_view plural) {
  static const ResourceType kNone;
  const ResourceType* t = FindStoredType(plural);
  return t ? *t : kNone;
}

}  // namespace

std::string ResourceType::APIVersion() const { return group.empty() ? version : group + "/" + version; }

const std::vector<ResourceType>& AllResourceTypes() {
  // A function-local static is initialized once, even when several threads make the first call
  // together.
  static const std::vector<ResourceType> kTypes = BuildTypes();
  return kTypes;
}

const std::vector<GroupVersion>& ServedGroupVersions() {
  static const std::vector<GroupVersion> kVersions = {
      {"", "v1"},
      {"apps", "v1"},
      {"authentication.k8s.io", "v1"},
      {"authorization.k8s.io", "v1"},
      {std::string(kRBACGroup), "v1"},
  };
  return kVersions;
}

// All three parts must match exactly; the core group is the empty string.
const ResourceType* FindResourceType(std::string_view group, std::string_view version,
                                     std::string_view plural) {
  for (const auto& t : AllResourceTypes()) {
    if (t.group == group && t.version == version && t.plural == plural) {
      return &t;
    }
  }
  return nullptr;
}

const ResourceType* FindStoredType(std::string_view name) {
  for (const auto& t : AllResourceTypes()) {
    // A bare plural matches whatever its group, and the first hit wins, so stored plurals have to
    // stay unique across groups for short lookups to be unambiguous.
    if (t.stored && (t.plural == name || t.Resource().String() == name)) {
      return &t;
    }
  }
  return nullptr;
}

// Matches the kind without its group, and gives nullptr for review kinds such as
// "SubjectAccessReview".
const ResourceType* FindTypeByKind(std::string_view kind) {
  for (const auto& t : AllResourceTypes()) {
    if (t.stored && t.kind == kind) {
      return &t;
    }
  }
  return nullptr;
}

const ResourceType& NamespaceType() { return MustFind("namespaces"); }
const ResourceType& ServiceAccountType() { return MustFind("serviceaccounts"); }
const ResourceType& RoleType() { return MustFind("roles"); }
const ResourceType& ClusterRoleType() { return MustFind("clusterroles"); }
const ResourceType& RoleBindingType() { return MustFind("rolebindings"); }
const ResourceType& ClusterRoleBindingType() { return MustFind("clusterrolebindings"); }

}  // namespace tessary::testcluster
