/*
 * Converts credentials to and from JSON. The decoding entry points form a chain: ParseCredential
 * parses text, the json overload insists on an object, and the FieldReader overload does the
 * actual reading. Type errors are gathered across the members first, and times are parsed only
 * once that check has passed.
 */
#include "service/encoding/credential_json.h"

#include <nlohmann/json.hpp>

#include "core/format.h"
#include "kube/json.h"
#include "service/encoding/record_json.h"

namespace tessary::service {

namespace {

// Reads member `key`, already read as text, as an RFC 3339 time into `out`;
// a missing or null member leaves it zero, an empty text is an error.
Error ReadTime(const kube::FieldReader& reader, const char* key, Time& out) {
  if (!reader.Has(key)) {
    return {};
  }
  auto parsed = ParseRFC3339OrZero(reader.String(key));
  if (!parsed) {
    return Errorf("credential member %s: %w", key, parsed.error());
  }
  out = *parsed;
  return {};
}

}  // namespace

std::string EncodeCredential(const Credential& credential) { return ToJSON(credential); }

Expected<Credential> DecodeCredential(const nlohmann::json& json) {
  if (!json.is_object()) {
    return Error::New("credential must be a JSON object");
  }
  // No error slot is needed here, because the overload called attaches its own.
  return DecodeCredential(kube::FieldReader(json, "", nullptr));
}

Expected<Credential> DecodeCredential(const kube::FieldReader& object) {
  Error wrongType;
  const kube::FieldReader reader = object.WithError("", &wrongType);
  Credential credential;
  credential.id = reader.String("id");
  credential.id_source = reader.String("idSource");
  credential.subject = reader.String("subject");
  credential.kubeconfig_user = reader.String("kubeconfigUser");
  // The two times are read here only so that a wrong type shows up in the check below; ReadTime
  // fetches the text again to parse it.
  const std::string issuedAt = reader.String("issuedAt");
  const std::string expiresAt = reader.String("expiresAt");
  if (wrongType) {
    return Errorf("credential member %w", wrongType);
  }
  // A braced list is evaluated left to right, so both times are parsed before the loop starts, and
  // issuedAt's error wins if both are bad.
  for (Error err : {ReadTime(reader, "issuedAt", credential.issued_at),
                    ReadTime(reader, "expiresAt", credential.expires_at)}) {
    if (err) {
      return err;
    }
  }
  return credential;
}

Expected<Credential> ParseCredential(std::string_view text) {
  auto json = kube::ParseJson(text);
  if (!json) {
    return json.error();
  }
  return DecodeCredential(*json);
}

}  // namespace tessary::service
