/*
 * Converts the four RBAC kinds between JSON and their structs. Decoding reads typed fields through
 * a FieldReader and leaves `raw` untouched, so whoever decodes has to set it. Encoding starts from
 * `raw` through EncodeObjectBase and then replaces the modelled members. The two roles share the
 * rule helpers, and the two bindings share one template pair.
 */
#include "kube/rbac_v1.h"

namespace tessary::kube {
namespace {

std::vector<PolicyRule> DecodeRules(const FieldReader& object) {
  std::vector<PolicyRule> rules;
  for (const FieldReader& r : object.Objects("rules")) {
    rules.push_back({r.Strings("verbs"), r.Strings("apiGroups"), r.Strings("resources"),
                     r.Strings("resourceNames"), r.Strings("nonResourceURLs")});
  }
  return rules;
}

// `verbs` is written even when empty; the other lists go through SetStrings, which leaves out
// empty ones.
Json EncodeRules(const std::vector<PolicyRule>& rules) {
  Json out = Json::array();
  for (const PolicyRule& r : rules) {
    Json rule = {{"verbs", r.verbs}};
    SetStrings(&rule, "apiGroups", r.api_groups);
    SetStrings(&rule, "resources", r.resources);
    SetStrings(&rule, "resourceNames", r.resource_names);
    SetStrings(&rule, "nonResourceURLs", r.non_resource_urls);
    out.push_back(std::move(rule));
  }
  return out;
}

// Subjects are appended, so `out` has to start without any.
template <typename Binding>
void DecodeBinding(const FieldReader& object, Binding* out) {
  DecodeMeta(object.Object("metadata"), &out->metadata);
  for (const FieldReader& s : object.Objects("subjects")) {
    out->subjects.push_back(
        {s.String("kind"), s.String("apiGroup"), s.String("name"), s.String("namespace")});
  }
  const FieldReader ref = object.Object("roleRef");
  out->role_ref = {ref.String("apiGroup"), ref.String("kind"), ref.String("name")};
}

template <typename Binding>
Json EncodeBinding(const Binding& b) {
  Json out = EncodeObjectBase(b.raw, Binding::kResource.GroupVersion(), Binding::kResource.kind, b.metadata);
  // The raw JSON may still hold the subjects as read, so an emptied list has to be erased or the
  // old subjects would be sent back.
  if (b.subjects.empty()) {
    out.erase("subjects");
  } else {
    Json subjects = Json::array();
    for (const Subject& s : b.subjects) {
      // `kind` and `name` are written even when empty, while an empty `apiGroup` or `namespace` is
      // left out.
      Json subject = {{"kind", s.kind}, {"name", s.name}};
      SetString(&subject, "apiGroup", s.api_group);
      SetString(&subject, "namespace", s.namespace_name);
      subjects.push_back(std::move(subject));
    }
    out["subjects"] = std::move(subjects);
  }
  // Replaces the whole member, so nothing of the `roleRef` in the raw JSON remains.
  out["roleRef"] = {{"apiGroup", b.role_ref.api_group}, {"kind", b.role_ref.kind}, {"name", b.role_ref.name}};
  return out;
}

}  // namespace

void Decode(const FieldReader& object, Role* out) {
  DecodeMeta(object.Object("metadata"), &out->metadata);
  out->rules = DecodeRules(object);
}

void Decode(const FieldReader& object, ClusterRole* out) {
  DecodeMeta(object.Object("metadata"), &out->metadata);
  out->rules = DecodeRules(object);
}

void Decode(const FieldReader& object, RoleBinding* out) { DecodeBinding(object, out); }
void Decode(const FieldReader& object, ClusterRoleBinding* out) { DecodeBinding(object, out); }

Json Encode(const Role& role) {
  Json out = EncodeObjectBase(role.raw, Role::kResource.GroupVersion(), Role::kResource.kind, role.metadata);
  // The rules replace those in the raw JSON, and a role without rules gets an empty array.
  out["rules"] = EncodeRules(role.rules);
  return out;
}

// An `aggregationRule` has no typed field and comes through by way of the raw JSON.
Json Encode(const ClusterRole& role) {
  Json out = EncodeObjectBase(role.raw, ClusterRole::kResource.GroupVersion(), ClusterRole::kResource.kind,
                              role.metadata);
  out["rules"] = EncodeRules(role.rules);
  return out;
}

Json Encode(const RoleBinding& binding) { return EncodeBinding(binding); }
Json Encode(const ClusterRoleBinding& binding) { return EncodeBinding(binding); }

}  // namespace tessary::kube
