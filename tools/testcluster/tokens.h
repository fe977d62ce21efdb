#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::testcluster {

// What a ServiceAccount token says about itself.
struct TokenClaims {
  std::string ns;
  std::string name;
  std::string uid;  // of the ServiceAccount
  std::string jti;  // empty when the token has no ID
  std::int64_t issued_at = 0;
  std::int64_t expires_at = 0;
  std::vector<std::string> audiences;
};

// Mints ServiceAccount tokens and recognises its own. JWT-shaped tokens are
// signed with a key only this authority knows (HS256); opaque tokens are
// random text remembered here. Safe to use from any thread.
class TokenAuthority {
 public:
  explicit TokenAuthority(std::string issuer);

  const std::string& issuer() const { return issuer_; }

  // A header.payload.signature token with iss, aud, sub, iat, nbf, exp, jti
  // (unless empty) and the kubernetes.io claim.
  std::string MintJWT(const TokenClaims& claims) const;
  // A random token that carries nothing readable.
  std::string MintOpaque(const TokenClaims& claims);

  // The claims of a token this authority made, whether or not it has expired;
  // nullopt for anything else (wrong signature, unknown text, garbage).
  std::optional<TokenClaims> Verify(std::string_view token) const;

  // Every token minted so far, oldest first.
  std::vector<std::string> Minted() const;

 private:
  std::string Sign(std::string_view data) const;

  std::string issuer_;
  std::string key_;
  std::string key_id_;
  mutable std::mutex mu_;
  std::map<std::string, TokenClaims, std::less<>> opaque_;
  mutable std::vector<std::string> minted_;
};

}  // namespace tessary::testcluster
