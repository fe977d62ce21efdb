#pragma once

#include <string>
#include <string_view>

#include "service/records/rfc3339.h"

namespace tessary::service {

inline constexpr std::string_view kIDSourceJTI = "jti";
inline constexpr std::string_view kIDSourceLocal = "local";

inline constexpr std::string_view kStatusUnknown = "unknown";
inline constexpr std::string_view kStatusUnexpired = "unexpired";
inline constexpr std::string_view kStatusExpired = "expired";

// One issued credential as recorded. JSON keys: "id", "idSource", "subject"
// (left out when empty), "kubeconfigUser", "issuedAt", "expiresAt".
struct Credential {
  std::string id;         // the token's "jti" claim, or a random UUID made locally
  std::string id_source;  // "jti" or "local"
  std::string subject;    // the token's "sub" claim
  std::string kubeconfig_user;
  Time issued_at;
  Time expires_at;  // zero when unknown

  // "JTI=<ID>" when the ID is the token's own, so audit logs can be searched
  // for it; empty otherwise.
  [[nodiscard]] std::string AuditID() const;
  // "unknown" without an expiry, "unexpired" while now is strictly before it,
  // "expired" from the expiry on.
  [[nodiscard]] std::string Status(Time now) const;

  bool operator==(const Credential&) const = default;
};

}  // namespace tessary::service
