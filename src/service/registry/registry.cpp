/*
 * Reads and writes the credential history kept as JSON in a ServiceAccount annotation, and
 * summarises it. Reading parses the text, decodes it into typed records, checks each one and sorts
 * the good ones newest first. Damage to the document as a whole is an error, while a single bad
 * record is set aside with its position. ReadCredentials is the strict form, which fails if
 * anything was set aside.
 */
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
  // The reader reports type mismatches into this slot, so one check after the member reads covers
  // them together.
  Error wrongType;
  const kube::FieldReader reader = json.Reader("", &wrongType);
  // A JSON null decodes to a document without items, which ReadCredentialHistory then rejects as
  // unsupported.
  if (reader.IsNull()) {
    return doc;
  }
  if (!reader.IsObject()) {
    return Error::New("credential history must be a JSON object");
  }
  doc.version = reader.Int("version");
  // Asked separately because the vector below cannot distinguish a missing member from an empty
  // array, and an empty array is a valid history.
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

// Why `text`, the record's `field`, is longer than `limit` bytes or holds a
// byte outside visible ASCII; empty when neither.
std::string TextProblem(std::string_view field, std::string_view text, std::size_t limit) {
  if (text.size() > limit) {
    return Sprintf("%s is %d bytes, more than %d", field, text.size(), limit);
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed. Space counts as
    // outside, so "a b" is reported at offset 1.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte <= 0x20 || byte >= 0x7F) {
      return Sprintf("%s has a byte outside visible ASCII at offset %d", field, i);
    }
  }
  return {};
}

}  // namespace

// Returns the first problem found, or an empty string for a good record. Empty text passes
// TextProblem, which is why the ID has its own check, while subject and kubeconfig user may be
// empty.
std::string CredentialRecordProblem(const Credential& credential) {
  if (credential.id.empty()) {
    return "credential ID is empty";
  }
  if (std::string problem = TextProblem("credential ID", credential.id, kMaxCredentialIDBytes);
      !problem.empty()) {
    return problem;
  }
  if (credential.id_source != kIDSourceJTI && credential.id_source != kIDSourceLocal) {
    return "credential ID source is neither jti nor local";
  }
  if (std::string problem = TextProblem("subject", credential.subject, kMaxCredentialTextBytes);
      !problem.empty()) {
    return problem;
  }
  return TextProblem("kubeconfig user", credential.kubeconfig_user, kMaxCredentialTextBytes);
}

Expected<CredentialHistory> ReadCredentialHistory(const kube::ServiceAccount& serviceAccount) {
  const auto& annotations = serviceAccount.metadata.annotations;
  const auto annotation = annotations.find(std::string(kCredentialsAnnotation));
  // An account without history is not an error; a missing and an empty annotation read alike.
  if (annotation == annotations.end() || annotation->second.empty()) {
    return CredentialHistory{};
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

  CredentialHistory history;
  std::vector<Credential>& items = *doc->items;
  // Holds views into the IDs of `items`, so no record may be moved while this set is in use. That
  // is why validity is noted first and the moving is left to a second loop.
  std::set<std::string_view> seen;
  std::vector<bool> valid(items.size(), false);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A record set aside never enters `seen`, so its ID cannot clash with that of a good record.
    if (std::string problem = CredentialRecordProblem(items[i]); !problem.empty()) {
      history.set_aside.push_back(Sprintf("items[%d]: %s", i, problem));
      continue;
    }
    // A repeated ID among good records fails the whole read: IDs a, b, a give an error, not two
    // records.
    if (!seen.insert(items[i].id).second) {
      return Errorf("invalid credential record for %s/%s", ns, name);
    }
    valid[i] = true;
  }
  seen.clear();  // it points into the items moved below
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (valid[i]) {
      history.credentials.push_back(std::move(items[i]));
    }
  }
  // Records issued at the same instant keep their stored order.
  std::stable_sort(history.credentials.begin(), history.credentials.end(),
                   [](const Credential& a, const Credential& b) { return a.issued_at > b.issued_at; });
  return history;
}

// Suits callers that write the history back, such as RecordOnce: with a lenient read, the records
// set aside would be lost on the next update.
Expected<std::vector<Credential>> ReadCredentials(const kube::ServiceAccount& serviceAccount) {
  auto history = ReadCredentialHistory(serviceAccount);
  if (!history) {
    return history.error();
  }
  if (!history->set_aside.empty()) {
    return Errorf("invalid credential record for %s/%s", serviceAccount.metadata.namespace_name,
                  serviceAccount.metadata.name);
  }
  return std::move(history->credentials);
}

// Writes the two members DecodeDocument looks for, with the version ReadCredentialHistory demands.
// Items keep the order given, as sorting happens on reading.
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
    // The first unexpired record sets the expiry unconditionally, since the default value is no
    // real candidate. Expiries of 10:00 and then 09:00 give a count of 2 and 09:00; with a count
    // of 0 the expiry stays at its default.
    if (count.unexpired == 0 || credential.expires_at < count.earliest_expiry) {
      count.earliest_expiry = credential.expires_at;
    }
    ++count.unexpired;
  }
  return count;
}

}  // namespace tessary::service
