/*
 * Mints two kinds of token and maps them back to their claims. MintJWT puts the claims in the
 * token itself and signs them, so Verify needs just the key; MintOpaque gives out random text, so
 * Verify has to find the claims in opaque_. Both append to minted_, which shares mu_ with opaque_.
 * The issuer and key are set in the constructor and not changed here, so signing runs without the
 * lock.
 */
#include "testcluster/tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "testcluster/random.h"

namespace tessary::testcluster {

// The key is random for each instance, so a JWT signed by one authority fails Verify in another.
TokenAuthority::TokenAuthority(std::string issuer)
    : issuer_(std::move(issuer)), key_(RandomBytes(32)), key_id_(Base64URLEncode(RandomBytes(12))) {}

std::string TokenAuthority::Sign(std::string_view data) const {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key_.data(), int(key_.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), mac, &len);
  return std::string(reinterpret_cast<const char*>(mac), len);
}

std::string TokenAuthority::MintJWT(const TokenClaims& c) const {
  const nlohmann::json header = {{"alg", "HS256"}, {"kid", key_id_}};
  nlohmann::json payload = {
      {"aud", c.audiences},
      {"exp", c.expires_at},
      {"iat", c.issued_at},
      {"iss", issuer_},
      {"kubernetes.io", {{"namespace", c.ns}, {"serviceaccount", {{"name", c.name}, {"uid", c.uid}}}}},
      {"nbf", c.issued_at},
      {"sub", "system:serviceaccount:" + c.ns + ":" + c.name},
  };
  // Left out instead of written as an empty string; Verify turns the missing member back into an
  // empty jti.
  if (!c.jti.empty()) {
    payload["jti"] = c.jti;
  }
  const std::string signing_input = Base64URLEncode(header.dump()) + "." + Base64URLEncode(payload.dump());
  std::string token = signing_input + "." + Base64URLEncode(Sign(signing_input));
  std::lock_guard lock(mu_);
  minted_.push_back(token);
  return token;
}

std::vector<std::string> TokenAuthority::Minted() const {
  std::lock_guard lock(mu_);
  return minted_;
}

std::string TokenAuthority::MintOpaque(const TokenClaims& claims) {
  // 33 bytes encode to exactly 44 base64 characters with no remainder.
  std::string token = "tcs." + Base64URLEncode(RandomBytes(33));
  std::lock_guard lock(mu_);
  opaque_[token] = claims;
  minted_.push_back(token);
  return token;
}

std::optional<TokenClaims> TokenAuthority::Verify(std::string_view token) const {
  {
    std::lock_guard lock(mu_);
    if (const auto it = opaque_.find(token); it != opaque_.end()) {
      return it->second;
    }
  }
  // Requires exactly two dots. In "a.b.c" dot1 is 1 and dot2 is 3; "a.b" leaves dot2 at npos, and
  // "a.b.c.d" is caught by the search for a third.
  const std::size_t dot1 = token.find('.');
  const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const auto signature = Base64URLDecode(token.substr(dot2 + 1));
  // The MAC is recomputed over the text as received and checked before the payload is decoded. The
  // header's alg is never consulted, so a token can't choose its own algorithm.
  const std::string expected = Sign(token.substr(0, dot2));
  // CRYPTO_memcmp reads the same number of bytes from both buffers, so the sizes have to match
  // first.
  if (!signature || signature->size() != expected.size() ||
      CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  const auto payload_text = Base64URLDecode(token.substr(dot1 + 1, dot2 - dot1 - 1));
  if (!payload_text) {
    return std::nullopt;
  }
  // With exceptions turned off, malformed text yields a discarded value, which fails is_object
  // below.
  const nlohmann::json payload = nlohmann::json::parse(*payload_text, nullptr, false);
  if (!payload.is_object()) {
    return std::nullopt;
  }
  try {
    TokenClaims c;
    const auto& k8s = payload.at("kubernetes.io");
    c.ns = k8s.at("namespace").get<std::string>();
    c.name = k8s.at("serviceaccount").at("name").get<std::string>();
    c.uid = k8s.at("serviceaccount").at("uid").get<std::string>();
    c.jti = payload.value("jti", "");
    c.issued_at = payload.at("iat").get<std::int64_t>();
    c.expires_at = payload.at("exp").get<std::int64_t>();
    c.audiences = payload.at("aud").get<std::vector<std::string>>();
    return c;
  } catch (const nlohmann::json::exception&) {
    // Signed by us, so this cannot happen short of a bug; refuse rather than crash.
    return std::nullopt;
  }
}

}  // namespace tessary::testcluster
