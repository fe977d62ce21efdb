#include "service/encoding/credential_json.h"

#include <nlohmann/json.hpp>

#include "core/format.h"
#include "service/encoding/json_parse.h"
#include "service/encoding/record_json.h"

namespace tessary::service {

namespace {

// Reads member `key` as a string into `out`; missing and null leave it empty.
Error ReadString(const nlohmann::json& object, const char* key, std::string& out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    return {};
  }
  if (!it->is_string()) {
    return Errorf("credential member %q must be a string", key);
  }
  out = it->get<std::string>();
  return {};
}

// Reads member `key` as an RFC 3339 time into `out`; missing and null leave it zero.
Error ReadTime(const nlohmann::json& object, const char* key, Time& out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    return {};
  }
  if (!it->is_string()) {
    return Errorf("credential member %q must be an RFC 3339 time string", key);
  }
  auto parsed = ParseRFC3339OrZero(it->get<std::string>());
  if (!parsed) {
    return Errorf("credential member %q: %w", key, parsed.error());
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
  Credential credential;
  for (Error err :
       {ReadString(json, "id", credential.ID), ReadString(json, "idSource", credential.IDSource),
        ReadString(json, "subject", credential.Subject),
        ReadString(json, "kubeconfigUser", credential.KubeconfigUser),
        ReadTime(json, "issuedAt", credential.IssuedAt), ReadTime(json, "expiresAt", credential.ExpiresAt)}) {
    if (err) {
      return err;
    }
  }
  return credential;
}

Expected<Credential> ParseCredential(std::string_view text) {
  auto json = ParseJSON(text);
  if (!json) {
    return json.error();
  }
  return DecodeCredential(*json);
}

}  // namespace tessary::service
