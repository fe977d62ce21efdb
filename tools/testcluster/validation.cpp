/*
 * Checks API objects in stages. CheckShape rejects wrong JSON types and stops at the first,
 * ApplyDefaults fills in what a client may omit, and ValidateObject collects the field errors of
 * the result. ValidateUpdate adds the rules that compare an object with its stored predecessor.
 * The order matters: the later stages read values as strings and objects without testing them
 * again, and the binding rules expect the defaults to be in place.
 */
#include "testcluster/validation.h"

#include <algorithm>
#include <cctype>

#include "core/format.h"
#include "testcluster/json_access.h"
#include "testcluster/names.h"
#include "testcluster/status.h"

namespace tessary::testcluster {
namespace {

// Wraps rendered text in an object with the single member "$go", which keeps it distinct from an
// ordinary string value in an InvalidField.
nlohmann::json GoValue(std::string rendered) { return {{"$go", std::move(rendered)}}; }

// The return after the switch covers a value outside the enumerators and reports no problem with
// the name.
std::vector<std::string> CheckName(NameRule rule, const std::string& name) {
  switch (rule) {
    case NameRule::kDNSLabel:
      return CheckDNS1123Label(name);
    case NameRule::kDNSSubdomain:
      return CheckDNS1123Subdomain(name);
    case NameRule::kPathSegment:
      return CheckPathSegmentName(name);
  }
  return {};
}

// Appends to `errs` without stopping, so one call can report several problems. The
// get<std::string>() calls on labels and annotations throw on other types, so CheckShape must have
// passed first.
void ValidateMeta(const ResourceType& type, const nlohmann::json& meta, std::vector<FieldError>& errs) {
  const std::string name = StringMember(meta, "name");
  if (name.empty()) {
    errs.push_back(RequiredField("metadata.name", "name or generateName is required"));
  } else {
    for (const auto& msg : CheckName(type.name_rule, name)) {
      errs.push_back(InvalidField("metadata.name", name, msg));
    }
  }
  if (type.namespaced) {
    const std::string ns = StringMember(meta, "namespace");
    if (ns.empty()) {
      errs.push_back(RequiredField("metadata.namespace"));
    } else {
      for (const auto& msg : CheckDNS1123Label(ns)) {
        errs.push_back(InvalidField("metadata.namespace", ns, msg));
      }
    }
  }
  const auto& labels = Member(meta, "labels");
  if (labels.is_object()) {
    for (const auto& [key, value] : labels.items()) {
      // A bad key and a bad value are both reported under metadata.labels, told apart by the value
      // quoted in the error.
      for (const auto& msg : CheckQualifiedName(key)) {
        errs.push_back(InvalidField("metadata.labels", key, msg));
      }
      const std::string v = value.get<std::string>();
      for (const auto& msg : CheckLabelValue(v)) {
        errs.push_back(InvalidField("metadata.labels", v, msg));
      }
    }
  }
  const auto& annotations = Member(meta, "annotations");
  if (annotations.is_object()) {
    std::size_t total = 0;
    for (const auto& [key, value] : annotations.items()) {
      // The key is checked in lower case, so capitals in an annotation key don't count against it,
      // while the error quotes the key as sent.
      std::string lower = key;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return char(std::tolower(c)); });
      for (const auto& msg : CheckQualifiedName(lower)) {
        errs.push_back(InvalidField("metadata.annotations", key, msg));
      }
      // Keys and values both count, in bytes, over the whole map: {"a/b": "xyz"} adds 6. A total
      // equal to the limit is accepted.
      total += key.size() + value.get<std::string>().size();
    }
    if (total > kTotalAnnotationSizeLimit) {
      errs.push_back(TooLongField("metadata.annotations",
                                  Sprintf("may not be more than %d bytes", int(kTotalAnnotationSizeLimit))));
    }
  }
  const auto& finalizers = Member(meta, "finalizers");
  for (std::size_t i = 0; finalizers.is_array() && i < finalizers.size(); ++i) {
    const std::string f = finalizers[i].is_string() ? finalizers[i].get<std::string>() : "";
    const std::string field = Sprintf("metadata.finalizers[%d]", i);
    for (const auto& msg : CheckQualifiedName(f)) {
      errs.push_back(InvalidField(field, f, msg));
    }
    // A finalizer without a slash must be one of these three: "example.com/cleanup" passes,
    // "cleanup" doesn't. This check is separate from CheckQualifiedName, so one entry can earn
    // errors from both.
    const bool standard = f == "kubernetes" || f == "orphan" || f == "foregroundDeletion";
    if (f.find('/') == std::string::npos && !standard) {
      errs.push_back(
          InvalidField(field, f, "name is neither a standard finalizer name nor is it fully qualified"));
    }
  }
}

// A rule covers either non-resource URLs or API resources. Any nonResourceURLs entry makes it the
// first kind. `namespaced` is true for a Role, which can't hold such rules.
void ValidateRules(const nlohmann::json& rules, bool namespaced, std::vector<FieldError>& errs) {
  for (std::size_t i = 0; rules.is_array() && i < rules.size(); ++i) {
    const auto& rule = rules[i];
    const std::string path = Sprintf("rules[%d]", i);
    if (StringsMember(rule, "verbs").empty()) {
      errs.push_back(RequiredField(path + ".verbs", "verbs must contain at least one value"));
    }
    const auto urls = StringsMember(rule, "nonResourceURLs");
    if (!urls.empty()) {
      if (namespaced) {
        errs.push_back(InvalidField(path + ".nonResourceURLs", GoValue(GoStringSlice(urls)),
                                    "namespaced rules cannot apply to non-resource URLs"));
      }
      if (!StringsMember(rule, "apiGroups").empty() || !StringsMember(rule, "resources").empty() ||
          !StringsMember(rule, "resourceNames").empty()) {
        errs.push_back(InvalidField(path + ".nonResourceURLs", GoValue(GoStringSlice(urls)),
                                    "rules cannot apply to both regular resources and non-resource URLs"));
      }
      // The apiGroups and resources required below don't apply to a URL rule.
      continue;
    }
    // [""] passes, since the array has an element; the empty string names the core API group.
    if (!Member(rule, "apiGroups").is_array() || Member(rule, "apiGroups").empty()) {
      errs.push_back(RequiredField(path + ".apiGroups", "resource rules must supply at least one api group"));
    }
    if (StringsMember(rule, "resources").empty()) {
      errs.push_back(RequiredField(path + ".resources", "resource rules must supply at least one resource"));
    }
  }
}

// Checks roleRef first, then each subject. Whether the binding is cluster-wide comes from the type
// and decides which role kinds and which subject fields are acceptable.
void ValidateBinding(const ResourceType& type, const nlohmann::json& obj, std::vector<FieldError>& errs) {
  const bool cluster = !type.namespaced;
  const auto& ref = Member(obj, "roleRef");
  const std::string ref_group = StringMember(ref, "apiGroup");
  if (ref_group != kRBACGroup) {
    errs.push_back(NotSupportedField("roleRef.apiGroup", ref_group, {std::string(kRBACGroup)}));
  }
  const std::string ref_kind = StringMember(ref, "kind");
  // A cluster-wide binding can't point to a Role, which lives in one namespace, while a
  // RoleBinding may name either kind.
  if (cluster && ref_kind != "ClusterRole") {
    errs.push_back(NotSupportedField("roleRef.kind", ref_kind, {"ClusterRole"}));
  } else if (!cluster && ref_kind != "Role" && ref_kind != "ClusterRole") {
    errs.push_back(NotSupportedField("roleRef.kind", ref_kind, {"Role", "ClusterRole"}));
  }
  const std::string ref_name = StringMember(ref, "name");
  if (ref_name.empty()) {
    errs.push_back(RequiredField("roleRef.name"));
  } else {
    for (const auto& msg : CheckPathSegmentName(ref_name)) {
      errs.push_back(InvalidField("roleRef.name", ref_name, msg));
    }
  }
  const auto& subjects = Member(obj, "subjects");
  for (std::size_t i = 0; subjects.is_array() && i < subjects.size(); ++i) {
    const auto& s = subjects[i];
    const std::string path = Sprintf("subjects[%d]", i);
    const std::string kind = StringMember(s, "kind");
    const std::string name = StringMember(s, "name");
    const std::string group = StringMember(s, "apiGroup");
    if (name.empty()) {
      errs.push_back(RequiredField(path + ".name"));
    }
    if (kind == "ServiceAccount") {
      // The empty list keeps a missing name to the single RequiredField error above.
      for (const auto& msg : name.empty() ? std::vector<std::string>{} : CheckDNS1123Subdomain(name)) {
        errs.push_back(InvalidField(path + ".name", name, msg));
      }
      // Service accounts belong to the core group, written as an empty apiGroup, so even the RBAC
      // group is refused here.
      if (!group.empty()) {
        errs.push_back(NotSupportedField(path + ".apiGroup", group, {""}));
      }
      // A cluster-wide binding has no namespace of its own to fall back on. In a RoleBinding the
      // omission raises no error here.
      if (cluster && StringMember(s, "namespace").empty()) {
        errs.push_back(RequiredField(path + ".namespace"));
      }
    } else if (kind == "User" || kind == "Group") {
      // An omitted apiGroup passes only because ApplyDefaults has filled it in beforehand.
      if (group != kRBACGroup) {
        errs.push_back(NotSupportedField(path + ".apiGroup", group, {std::string(kRBACGroup)}));
      }
    } else {
      errs.push_back(NotSupportedField(path + ".kind", kind, {"ServiceAccount", "User", "Group"}));
    }
  }
}

// Spells the reference with Go's field names for the "field is immutable" error.
std::string GoRoleRef(const nlohmann::json& ref) {
  return Sprintf(R"({"APIGroup":%q,"Kind":%q,"Name":%q})", StringMember(ref, "apiGroup"),
                 StringMember(ref, "kind"), StringMember(ref, "name"));
}

// Null passes here and in the two helpers below, so an optional field may be left out or sent as
// null; a single element of the wrong type fails the whole value.
bool StringList(const nlohmann::json& v) {
  return v.is_null() || (v.is_array() && std::all_of(v.begin(), v.end(),
                                                     [](const nlohmann::json& e) { return e.is_string(); }));
}

bool ObjectList(const nlohmann::json& v) {
  return v.is_null() || (v.is_array() && std::all_of(v.begin(), v.end(),
                                                     [](const nlohmann::json& e) { return e.is_object(); }));
}

bool StringMap(const nlohmann::json& v) {
  if (v.is_null()) {
    return true;
  }
  if (!v.is_object()) {
    return false;
  }
  // Iterating a JSON object this way visits its values, not its keys.
  return std::all_of(v.begin(), v.end(), [](const nlohmann::json& e) { return e.is_string(); });
}

}  // namespace

// Returns a bad-request error for the first wrong type found, or an empty Error if the shape is
// fine. Missing required fields aren't its concern: null passes here, and ValidateObject reports
// them by field.
Error CheckShape(const ResourceType& type, const nlohmann::json& obj) {
  if (!obj.is_object()) {
    return StatusError(BadRequestStatus("the body of the request must be a JSON object"));
  }
  const auto& meta = Member(obj, "metadata");
  if (!meta.is_null() && !meta.is_object()) {
    return StatusError(BadRequestStatus("metadata must be an object"));
  }
  for (const char* key : {"kind", "apiVersion"}) {
    if (!Member(obj, key).is_null() && !Member(obj, key).is_string()) {
      return StatusError(BadRequestStatus(Sprintf("%s must be a string", key)));
    }
  }
  for (const char* key : {"name", "namespace", "resourceVersion", "uid", "generateName"}) {
    const auto& v = Member(meta, key);
    if (!v.is_null() && !v.is_string()) {
      return StatusError(BadRequestStatus(Sprintf("metadata.%s must be a string", key)));
    }
  }
  for (const char* key : {"labels", "annotations"}) {
    if (!StringMap(Member(meta, key))) {
      return StatusError(BadRequestStatus(Sprintf("metadata.%s must be an object of strings", key)));
    }
  }
  if (!StringList(Member(meta, "finalizers"))) {
    return StatusError(BadRequestStatus("metadata.finalizers must be an array of strings"));
  }
  if (type.kind == "Role" || type.kind == "ClusterRole") {
    const auto& rules = Member(obj, "rules");
    if (!ObjectList(rules)) {
      return StatusError(BadRequestStatus("rules must be an array of objects"));
    }
    // Null rules pass ObjectList, so an empty array stands in for them. The conditional yields a
    // temporary that the range-for keeps alive for the whole loop.
    for (const auto& rule : rules.is_array() ? rules : nlohmann::json::array()) {
      for (const char* key : {"verbs", "apiGroups", "resources", "resourceNames", "nonResourceURLs"}) {
        if (!StringList(Member(rule, key))) {
          return StatusError(BadRequestStatus(Sprintf("rules[].%s must be an array of strings", key)));
        }
      }
    }
  }
  if (type.kind == "RoleBinding" || type.kind == "ClusterRoleBinding") {
    const auto& ref = Member(obj, "roleRef");
    // A null roleRef is let through, and ValidateBinding then reports its group, kind and name.
    if (!ObjectList(Member(obj, "subjects")) || (!ref.is_null() && !ref.is_object())) {
      return StatusError(BadRequestStatus("subjects must be an array of objects and roleRef an object"));
    }
  }
  return {};
}

// Changes `obj` in place. Run it after CheckShape, because indexing with [] throws if metadata is,
// say, a string, and before ValidateObject, which judges the completed object.
void ApplyDefaults(const ResourceType& type, nlohmann::json& obj) {
  if (type.kind == "RoleBinding" || type.kind == "ClusterRoleBinding") {
    auto it = obj.find("subjects");
    if (it != obj.end() && it->is_array()) {
      for (auto& s : *it) {
        const std::string kind = StringMember(s, "kind");
        // Just an empty group is filled in. A wrong one stays for ValidateBinding to refuse, and a
        // ServiceAccount is left alone because its group must remain empty.
        if (s.is_object() && StringMember(s, "apiGroup").empty() && (kind == "User" || kind == "Group")) {
          s["apiGroup"] = kRBACGroup;
        }
      }
    }
  }
  if (type.kind == "Namespace") {
    auto& meta = obj["metadata"];
    // Indexing creates metadata and labels if they are absent or null. The label is overwritten on
    // each call, so it follows the name whatever the client sent.
    meta["labels"]["kubernetes.io/metadata.name"] = StringMember(meta, "name");
    if (!Member(Member(obj, "spec"), "finalizers").is_array()) {
      // The braces build the array ["kubernetes"], not a string. An array already present is kept,
      // even an empty one.
      obj["spec"]["finalizers"] = {"kubernetes"};
    }
    if (StringMember(Member(obj, "status"), "phase").empty()) {
      obj["status"]["phase"] = "Active";
    }
  }
}

// An empty result means the object is valid. Metadata errors come first; kinds other than the four
// RBAC ones get no further checks.
std::vector<FieldError> ValidateObject(const ResourceType& type, const nlohmann::json& obj) {
  std::vector<FieldError> errs;
  ValidateMeta(type, Member(obj, "metadata"), errs);
  if (type.kind == "Role" || type.kind == "ClusterRole") {
    ValidateRules(Member(obj, "rules"), type.namespaced, errs);
  } else if (type.kind == "RoleBinding" || type.kind == "ClusterRoleBinding") {
    ValidateBinding(type, obj, errs);
  }
  return errs;
}

// The new object must pass everything ValidateObject asks as well as the rules against `old`, and
// errors from both are returned together.
std::vector<FieldError> ValidateUpdate(const ResourceType& type, const nlohmann::json& obj,
                                       const nlohmann::json& old) {
  std::vector<FieldError> errs = ValidateObject(type, obj);
  if (type.kind == "RoleBinding" || type.kind == "ClusterRoleBinding") {
    // Compares JSON values, so the order of members doesn't matter, but an absent member and an
    // explicit null count as different.
    if (Member(obj, "roleRef") != Member(old, "roleRef")) {
      errs.push_back(
          InvalidField("roleRef", GoValue(GoRoleRef(Member(obj, "roleRef"))), "field is immutable"));
    }
  }
  const auto& old_meta = Member(old, "metadata");
  // The timestamp is read from `old`, so the request can't lift the rule by omitting it. Once
  // deletion has begun, finalizers may be removed but not added: from ["a/x","b/y"], ["a/x"]
  // passes and ["a/x","c/z"] fails, naming c/z.
  if (!Member(old_meta, "deletionTimestamp").is_null()) {
    const auto before = StringsMember(old_meta, "finalizers");
    for (const auto& f : StringsMember(Member(obj, "metadata"), "finalizers")) {
      if (std::find(before.begin(), before.end(), f) == before.end()) {
        errs.push_back(ForbiddenField("metadata.finalizers",
                                      "no new finalizers can be added if the object is being "
                                      "deleted, found new finalizers " +
                                          GoStringSlice({f})));
        // One error is enough, so further new finalizers go unnamed.
        break;
      }
    }
  }
  return errs;
}

}  // namespace tessary::testcluster
