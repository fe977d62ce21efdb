#include "service/registry/registry.h"

#include <algorithm>
#include <optional>
#include <set>

#include "core/format.h"
#include "kube/json.h"
#include "service/encoding/credential_json.h"
#include "service/encoding/json_writer.h"
#include "service/encoding/record_json.h"
#include "service/records/ownership.h"

namespace tessary::service {

namespace {

// The history document as decoded; `items` is absent when the member is
// missing or null, which a valid document never is.
struct RegistryDocument {
  std::int64_t version = 0;
  std::optional<std::vector<Credential>> items;
};

// Decodes the parsed document the way a typed JSON decoder would: unknown
// members are ignored, missing and null members stay empty, and a member of
// the wrong type is an error.
Expected<RegistryDocument> DecodeDocument(const kube::ParsedJson& json) {
  RegistryDocument doc;
  Error wrongType;
  const kube::FieldReader reader = json.Reader("", &wrongType);
  if (reader.IsNull()) {
    return doc;
  }
  if (!reader.IsObject()) {
    return Error::New("credential history must be a JSON object");
  }
  doc.version = reader.Int("version");
  const bool hasItems = reader.Has("items");
  const std::vector<kube::FieldReader> items = reader.Objects("items");
  if (wrongType) {
    return wrongType;
  }
  if (!hasItems) {
    return doc;
  }
  std::vector<Credential>& out = doc.items.emplace();
  out.reserve(items.size());
  for (const kube::FieldReader& item : items) {
    auto credential = DecodeCredential(item);
    if (!credential) {
      return credential.error();
    }
    out.push_back(std::move(*credential));
  }
  return doc;
}

}  // namespace

Expected<std::vector<Credential>> ReadCredentials(const kube::ServiceAccount& serviceAccount) {
  const auto& annotations = serviceAccount.metadata.annotations;
  const auto annotation = annotations.find(std::string(kCredentialsAnnotation));
  if (annotation == annotations.end() || annotation->second.empty()) {
    return std::vector<Credential>{};
  }
  const std::string& ns = serviceAccount.metadata.namespace_name;
  const std::string& name = serviceAccount.metadata.name;

  auto parsed = kube::ParsedJson::Parse(annotation->second);
  if (!parsed) {
    return Errorf("invalid credential history for %s/%s: %w", ns, name, parsed.error());
  }
  auto doc = DecodeDocument(*parsed);
  if (!doc) {
    return Errorf("invalid credential history for %s/%s: %w", ns, name, doc.error());
  }
  if (doc->version != kCredentialRegistryVersion || !doc->items) {
    return Errorf("unsupported credential history for %s/%s", ns, name);
  }

  std::vector<Credential> items = std::move(*doc->items);
  std::set<std::string_view> seen;
  for (const Credential& item : items) {
    const bool knownSource = item.id_source == kIDSourceJTI || item.id_source == kIDSourceLocal;
    if (item.id.empty() || !seen.insert(item.id).second || !knownSource) {
      return Errorf("invalid credential record for %s/%s", ns, name);
    }
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Credential& a, const Credential& b) { return a.issued_at > b.issued_at; });
  return items;
}

std::string EncodeCredentialRegistry(const std::vector<Credential>& items) {
  JsonWriter w;
  w.BeginObject();
  w.Key("version").Int(kCredentialRegistryVersion);
  w.Key("items");
  WriteJSON(w, items);
  w.EndObject();
  return std::move(w).Take();
}

CredentialCount CredentialSummary(const std::vector<Credential>& credentials, Time now) {
  CredentialCount count;
  for (const Credential& credential : credentials) {
    if (credential.Status(now) != kStatusUnexpired) {
      continue;
    }
    if (count.unexpired == 0 || credential.expires_at < count.earliest_expiry) {
      count.earliest_expiry = credential.expires_at;
    }
    ++count.unexpired;
  }
  return count;
}

}  // namespace tessary::service
