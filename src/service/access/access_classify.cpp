#include "service/access/access_classify.h"

#include <algorithm>

#include "service/encoding/digest.h"
#include "service/records/grant_id.h"
#include "service/records/ownership.h"

namespace tessary::service::internal {

namespace {

constexpr size_t kExternalIDDigits = 16;
constexpr std::string_view kServiceAccountKind = "ServiceAccount";

bool Designates(const kube::Subject& subject, std::string_view subjectNamespace, const AccountRef& account) {
  if (subject.kind == "User") {
    return subject.name == account.Identity();
  }
  if (subject.kind == "Group") {
    const std::vector<std::string> groups = account.Groups();
    return std::find(groups.begin(), groups.end(), subject.name) != groups.end();
  }
  if (subject.kind == kServiceAccountKind) {
    return subject.name == account.Username && subjectNamespace == account.Namespace;
  }
  return false;
}

// The ownership test: tessary's labels for this username and the account's
// ServiceAccount, written out in full, as the one subject. Anything else may
// have been shared or edited by hand, so it is never changed.
bool PassesOwnership(const BindingView& binding, const AccountRef& account) {
  if (!IsManagedAccount(binding.Meta.labels, account.Username) || binding.Subjects.size() != 1) {
    return false;
  }
  const kube::Subject& only = binding.Subjects.front();
  return only.kind == kServiceAccountKind && only.namespace_name == account.Namespace &&
         only.name == account.Username;
}

std::string Label(const kube::ObjectMeta& meta, std::string_view key) {
  const auto it = meta.labels.find(std::string(key));
  return it == meta.labels.end() ? std::string() : it->second;
}

// Member `key` of `raw`; null when absent or when `raw` is no object.
void WriteMember(JsonWriter& w, const kube::Json& raw, const char* key) {
  const auto it = raw.find(key);  // end() for a value that is no object
  if (it == raw.end()) {
    w.Null();
  } else {
    WriteParsedJSON(w, *it);
  }
}

std::string SortKey(const Grant& grant) { return grant.Spec.String() + grant.BindingName; }

}  // namespace

std::string ExternalID(std::string_view scope, std::string_view bindingNamespace,
                       std::string_view bindingName) {
  JsonWriter w;
  w.BeginArray().String(scope).String(bindingNamespace).String(bindingName).EndArray();
  return "external-" + Sha256Hex(w.str()).substr(0, kExternalIDDigits);
}

std::vector<Subject> MatchSubjects(const std::vector<kube::Subject>& subjects,
                                   std::string_view bindingNamespace, const AccountRef& account) {
  std::vector<Subject> matched;
  for (const kube::Subject& subject : subjects) {
    std::string subjectNamespace = subject.namespace_name;
    if (subject.kind == kServiceAccountKind && subjectNamespace.empty()) {
      subjectNamespace = bindingNamespace;
    }
    if (Designates(subject, subjectNamespace, account)) {
      matched.push_back({subject.kind, subject.api_group, subject.name, subjectNamespace});
    }
  }
  return matched;
}

std::string BindingFingerprint(const kube::Json& raw) {
  JsonWriter w;
  w.BeginObject();
  w.Key("Meta");
  WriteMember(w, raw, "metadata");
  w.Key("Subjects");
  WriteMember(w, raw, "subjects");
  w.Key("Ref");
  WriteMember(w, raw, "roleRef");
  w.EndObject();
  return Sha256Hex(w.str());
}

std::optional<Grant> ClassifyBinding(const BindingView& binding, const AccountRef& account) {
  const bool cluster = binding.Scope == kScopeCluster;
  const std::string bindingNamespace = cluster ? std::string() : binding.Meta.namespace_name;
  std::vector<Subject> matched = MatchSubjects(binding.Subjects, bindingNamespace, account);
  if (matched.empty()) {
    return std::nullopt;
  }
  Grant grant;
  grant.MatchedSubjects = std::move(matched);
  grant.Spec = GrantSpec{std::string(binding.Scope), bindingNamespace, binding.Ref.kind, binding.Ref.name};
  grant.BindingName = binding.Meta.name;
  grant.UID = binding.Meta.uid;
  grant.ResourceVersion = binding.Meta.resource_version;
  grant.Source = std::string(kSourceExternal);
  grant.ID = ExternalID(binding.Scope, bindingNamespace, binding.Meta.name);
  grant.fingerprint = BindingFingerprint(binding.Raw.Value());
  if (!PassesOwnership(binding, account)) {
    return grant;
  }
  const std::string accountUID = Label(binding.Meta, kAccountUIDLabel);
  if (!accountUID.empty() && accountUID != account.UID) {
    grant.Source = std::string(kSourceStaleAccountUID);
    return grant;
  }
  const std::string grantID = Label(binding.Meta, kGrantIDLabel);
  const std::string derivedID = GrantID(account, grant.Spec);
  if (!grantID.empty() && grantID != derivedID) {
    grant.Source = std::string(kSourceConflicting);
    return grant;
  }
  grant.Managed = true;
  grant.ID = derivedID;
  grant.Legacy = accountUID.empty() || grantID.empty();
  grant.Source = std::string(grant.Legacy ? kSourceLegacy : kSourceTessary);
  return grant;
}

void SortGrants(std::vector<Grant>& grants) {
  std::vector<std::pair<std::string, Grant>> keyed;
  keyed.reserve(grants.size());
  for (Grant& grant : grants) {
    std::string key = SortKey(grant);
    keyed.emplace_back(std::move(key), std::move(grant));
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  grants.clear();
  for (auto& [key, grant] : keyed) {
    grants.push_back(std::move(grant));
  }
}

}  // namespace tessary::service::internal
