#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "testcluster/status.h"

namespace tessary::testcluster {

// Which name check the API applies to a kind's metadata.name.
enum class NameRule { kDNSLabel, kDNSSubdomain, kPathSegment };

// A subresource as discovery lists it ("serviceaccounts/token").
struct Subresource {
  std::string name;
  std::string group;  // of the subresource's own kind; empty: the parent's group
  std::string version;
  std::string kind;
  std::vector<std::string> verbs;
};

// One resource the server serves. Stored resources keep objects; the review
// resources only answer a create.
struct ResourceType {
  std::string group;
  std::string version;
  std::string plural;
  std::string singular;
  std::string kind;
  bool namespaced = false;
  bool stored = true;
  bool create_on_update = false;  // PUT of a missing object creates it (RBAC kinds)
  NameRule name_rule = NameRule::kDNSSubdomain;
  std::vector<std::string> short_names;
  std::vector<std::string> verbs;
  std::vector<Subresource> subresources;

  // "v1" for the core group, "group/version" otherwise.
  std::string APIVersion() const;
  GroupResource Resource() const { return {group, plural}; }
  GroupKind Kind() const { return {group, kind}; }
  std::string ListKind() const { return kind + "List"; }
};

struct GroupVersion {
  std::string group;
  std::string version;
};

// Every resource the server knows, in discovery order.
const std::vector<ResourceType>& AllResourceTypes();
// The group versions served, the core group first.
const std::vector<GroupVersion>& ServedGroupVersions();
// The resource of that group, version and plural name, or nullptr.
const ResourceType* FindResourceType(std::string_view group, std::string_view version,
                                     std::string_view plural);
// A stored resource by "plural" or "plural.group" ("roles", "roles.rbac.authorization.k8s.io"), or nullptr.
const ResourceType* FindStoredType(std::string_view name);
// The stored resource of a kind ("ServiceAccount"), or nullptr.
const ResourceType* FindTypeByKind(std::string_view kind);

// Shorthands for the types the server's own logic refers to.
const ResourceType& NamespaceType();
const ResourceType& ServiceAccountType();
const ResourceType& RoleType();
const ResourceType& ClusterRoleType();
const ResourceType& RoleBindingType();
const ResourceType& ClusterRoleBindingType();

inline constexpr std::string_view kRBACGroup = "rbac.authorization.k8s.io";

}  // namespace tessary::testcluster
