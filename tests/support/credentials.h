#pragma once
// Credential records for tests on credential histories, shared by the test
// programs that link the service.

#include <chrono>
#include <regex>
#include <string>
#include <utility>

#include "core/time.h"
#include "service/records/credential.h"

namespace tessary::testsupport {

// The fixed instant histories are built around: 2025-03-01 09:30 UTC.
inline const Time kT =
    std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours(9) + std::chrono::minutes(30);

// A random (version 4) UUID, the form of the credential IDs the tool makes.
inline const std::regex kUUIDv4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// A record of credential `id`, written for kubeconfig user "<user>-token-<id>".
inline service::Credential Cred(std::string id, Time issued, Time expires = Time{},
                                std::string source = "jti", const std::string& user = "alice") {
  service::Credential c;
  c.id = std::move(id);
  c.id_source = std::move(source);
  c.kubeconfig_user = user + "-token-" + c.id;
  c.issued_at = issued;
  c.expires_at = expires;
  return c;
}

}  // namespace tessary::testsupport
