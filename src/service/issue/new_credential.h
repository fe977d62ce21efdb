#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/expected.h"
#include "service/records/credential.h"

namespace tessary::service {

// The claims of a JWT-shaped token that a credential records. Zero values
// stand for absent claims.
struct TokenClaims {
  std::string jti;
  std::string sub;
  std::int64_t iat = 0;
  std::int64_t exp = 0;
};

// The claims of `token` when it is three "."-separated parts whose middle one
// is unpadded base64url of a JSON object whose "jti" and "sub" are texts and
// "iat" and "exp" whole numbers of seconds (each may be absent or null, other
// members are ignored); nothing otherwise. The signature is not checked: the
// claims only label the credential, they never authorise anything here.
[[nodiscard]] std::optional<TokenClaims> DecodeTokenClaims(std::string_view token);

// The record of a credential made from `token` for user name `username`:
// the token's own "jti", "sub", "iat" and "exp" where it carries them,
// otherwise a new random ID (source "local"), issued `now` and expiring at
// `expiry` as the API server reported it (zero: not reported). Its
// KubeconfigUser is username + "-token-" + ID. Fails when the token holds a
// control character (a line break, NUL, DEL) or no random ID can be made.
[[nodiscard]] Expected<Credential> NewCredential(std::string_view token, std::string_view username,
                                                 Time expiry, Time now);

}  // namespace tessary::service
