/*
 * Decides what one role binding means for one account. ClassifyBinding matches the subjects first
 * and, on a match, fills in a grant that starts as external; ownership, the account UID label and
 * the grant-id label are then checked in that order. Each check that fails returns the grant
 * unmanaged, with the source reached so far and its external ID. Only a binding that passes them
 * all becomes managed and takes the derived ID.
 */
#include "service/access/access_classify.h"

#include <algorithm>

#include "service/encoding/digest.h"
#include "service/records/grant_id.h"
#include "service/records/ownership.h"

namespace tessary::service::internal {

namespace {

// 16 hex digits keep 64 bits of the digest; another length would change every external ID.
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
    // Both parts must agree, since ServiceAccounts in different namespaces may share a name.
    return subject.name == account.username && subjectNamespace == account.namespace_name;
  }
  return false;
}

// The ownership test: tessary's labels for this username and the account's
// ServiceAccount, written out in full, as the one subject. Anything else may
// have been shared or edited by hand, so it is never changed.
bool PassesOwnership(const BindingView& binding, const AccountRef& account) {
  // The size test also guards front() below, which needs an element.
  if (!IsManagedAccount(binding.meta.labels, account.username) || binding.subjects.size() != 1) {
    return false;
  }
  const kube::Subject& only = binding.subjects.front();
  // Compares the namespace as stored, without the default MatchSubjects fills in. A subject that
  // omits it can therefore match the account and still leave the grant external.
  return only.kind == kServiceAccountKind && only.namespace_name == account.namespace_name &&
         only.name == account.username;
}

std::string Label(const kube::ObjectMeta& meta, std::string_view key) {
  const auto it = meta.labels.find(std::string(key));
  // An absent label and an empty one read the same, and ClassifyBinding treats both as missing.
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

std::string SortKey(const Grant& grant) { return grant.spec.String() + grant.binding_name; }

}  // namespace

std::string ExternalID(std::string_view scope, std::string_view bindingNamespace,
                       std::string_view bindingName) {
  JsonWriter w;
  // The JSON array keeps the parts apart: namespace "a" with name "bc" and namespace "ab" with
  // name "c" would be the same text if simply joined.
  w.BeginArray().String(scope).String(bindingNamespace).String(bindingName).EndArray();
  return "external-" + Sha256Hex(w.str()).substr(0, kExternalIDDigits);
}

std::vector<Subject> MatchSubjects(const std::vector<kube::Subject>& subjects,
                                   std::string_view bindingNamespace, const AccountRef& account) {
  std::vector<Subject> matched;
  for (const kube::Subject& subject : subjects) {
    std::string subjectNamespace = subject.namespace_name;
    // In a binding in "dev", a ServiceAccount subject "alice" without a namespace counts as
    // dev/alice. For a cluster binding the default is itself empty, so the namespace stays empty.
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
  // Key names, their order and the null for an absent member are all part of the hashed text, so
  // changing one changes the fingerprint of an untouched binding. The metadata includes
  // resourceVersion, which Kubernetes renews when the object changes.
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
  const bool cluster = binding.scope == kScopeCluster;
  // Empty for a cluster binding, and used alike for the subject default, the spec and the external
  // ID.
  const std::string bindingNamespace = cluster ? std::string() : binding.meta.namespace_name;
  std::vector<Subject> matched = MatchSubjects(binding.subjects, bindingNamespace, account);
  if (matched.empty()) {
    return std::nullopt;
  }
  Grant grant;
  grant.matched_subjects = std::move(matched);
  grant.spec = GrantSpec{std::string(binding.scope), bindingNamespace, binding.ref.kind, binding.ref.name};
  grant.binding_name = binding.meta.name;
  grant.uid = binding.meta.uid;
  grant.resource_version = binding.meta.resource_version;
  grant.source = std::string(kSourceExternal);
  grant.id = ExternalID(binding.scope, bindingNamespace, binding.meta.name);
  grant.fingerprint = BindingFingerprint(binding.raw.Value());
  if (!PassesOwnership(binding, account)) {
    return grant;
  }
  const std::string accountUID = Label(binding.meta, kAccountUIDLabel);
  const std::string grantID = Label(binding.meta, kGrantIDLabel);
  const std::string derivedID = GrantID(account, grant.spec);
  // Without the account-uid label only a grant-id derived from this account's
  // UID shows the binding was made for it; the name labels alone fit every
  // account ever given that name, so such a binding is not inherited.
  const bool unproven = accountUID.empty() && grantID.empty();
  // With account UID "u2", a label "u1" is stale, and so is a binding with neither label. If the
  // account's UID is empty, any UID label counts as a mismatch.
  if ((!accountUID.empty() && accountUID != account.uid) || unproven) {
    grant.source = std::string(kSourceStaleAccountUID);
    return grant;
  }
  // Runs after the UID test, so a binding with a foreign UID label is reported as stale even when
  // its grant-id differs too.
  if (!grantID.empty() && grantID != derivedID) {
    grant.source = std::string(kSourceConflicting);
    return grant;
  }
  grant.managed = true;
  grant.id = derivedID;
  // At most one label can be missing here, because a binding lacking both returned above as
  // unproven.
  grant.legacy = accountUID.empty() || grantID.empty();
  grant.source = std::string(grant.legacy ? kSourceLegacy : kSourceTessary);
  return grant;
}

void SortGrants(std::vector<Grant>& grants) {
  std::vector<std::pair<std::string, Grant>> keyed;
  keyed.reserve(grants.size());
  for (Grant& grant : grants) {
    // Builds each key once here instead of in every comparison of the sort.
    std::string key = SortKey(grant);
    keyed.emplace_back(std::move(key), std::move(grant));
  }
  // The key has no separator, so spec "a" with name "bc" ties with spec "ab" and name "c"; the
  // stable sort leaves such ties in input order.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // The elements left in the vector have been moved from, so they are dropped before the sorted
  // grants move back in.
  grants.clear();
  for (auto& [key, grant] : keyed) {
    grants.push_back(std::move(grant));
  }
}

}  // namespace tessary::service::internal
