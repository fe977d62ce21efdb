#include "service/issue/new_credential.h"

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "core/time.h"
#include "service/issue/uuid.h"
#include "service/registry/registry.h"

namespace tessary::service {

namespace {

// A claim outside the time range cannot be recorded faithfully (the history
// reader would refuse it ever after), so then the claims are not used.
bool ClaimInRange(std::int64_t seconds) { return UnixSecondsInRange(seconds); }

// A member that is absent or null leaves `out` as it is; a member of the
// wrong type fails the whole decoding.
bool ReadText(const nlohmann::json& claims, const char* key, std::string& out) {
  const auto it = claims.find(key);
  if (it == claims.end() || it->is_null()) {
    return true;
  }
  if (!it->is_string()) {
    return false;
  }
  out = it->get<std::string>();
  return true;
}

bool ReadSeconds(const nlohmann::json& claims, const char* key, std::int64_t& out) {
  const auto it = claims.find(key);
  if (it == claims.end() || it->is_null()) {
    return true;
  }
  if (it->is_number_unsigned()) {
    const std::uint64_t value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(kEndUnixSeconds) ||
        !ClaimInRange(static_cast<std::int64_t>(value))) {
      return false;
    }
    out = static_cast<std::int64_t>(value);
    return true;
  }
  if (it->is_number_integer()) {
    const std::int64_t value = it->get<std::int64_t>();
    if (!ClaimInRange(value)) {
      return false;
    }
    out = value;
    return true;
  }
  return false;  // fractions, texts and the rest are not whole seconds
}

Time FromSeconds(std::int64_t seconds) { return Time{std::chrono::seconds{seconds}}; }

// Claims the history reader would set aside (an ID or subject too long or not
// visible ASCII) are unusable like malformed ones: the record must read back.
bool Recordable(const TokenClaims& claims) {
  Credential probe;
  probe.id = claims.jti.empty() ? std::string("local") : claims.jti;
  probe.id_source = std::string(kIDSourceJTI);
  probe.subject = claims.sub;
  return CredentialRecordProblem(probe).empty();
}

}  // namespace

std::optional<TokenClaims> DecodeTokenClaims(std::string_view token) {
  const std::size_t first = token.find('.');
  if (first == std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t second = token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const auto payload = Base64URLDecode(token.substr(first + 1, second - first - 1));
  if (!payload) {
    return std::nullopt;
  }
  const nlohmann::json claims = nlohmann::json::parse(*payload, nullptr, /*allow_exceptions=*/false);
  if (!claims.is_object()) {
    return std::nullopt;  // also a parse failure, which yields "discarded"
  }
  TokenClaims out;
  if (!ReadText(claims, "jti", out.jti) || !ReadText(claims, "sub", out.sub) ||
      !ReadSeconds(claims, "iat", out.iat) || !ReadSeconds(claims, "exp", out.exp)) {
    return std::nullopt;
  }
  return out;
}

Expected<Credential> NewCredential(std::string_view token, std::string_view username, Time expiry, Time now) {
  // The token ends up in an HTTP header of whoever uses the file, and a line
  // break or NUL in it would break the file or smuggle in a header.
  for (char c : token) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      return Error::New("TokenRequest returned a token with control characters");
    }
  }
  Credential credential;
  credential.id_source = std::string(kIDSourceLocal);
  credential.issued_at = now;
  credential.expires_at = expiry;
  auto claims = DecodeTokenClaims(token);
  if (claims && !Recordable(*claims)) {
    claims.reset();
  }
  if (claims) {
    credential.subject = claims->sub;
    if (!claims->jti.empty()) {
      credential.id = claims->jti;
      credential.id_source = std::string(kIDSourceJTI);
    }
    if (claims->iat > 0) {
      credential.issued_at = FromSeconds(claims->iat);
    }
    if (claims->exp > 0) {
      credential.expires_at = FromSeconds(claims->exp);
    }
  }
  if (credential.id.empty()) {
    auto id = NewUUID();
    if (!id) {
      return id.error();
    }
    credential.id = std::move(*id);
  }
  credential.kubeconfig_user = std::string(username) + "-token-" + credential.id;
  return credential;
}

}  // namespace tessary::service
