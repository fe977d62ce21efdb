#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/expected.h"
#include "kube/client_options.h"
#include "kube/exec_authenticator.h"
#include "kube/rest_config.h"

namespace tessary::kube {

// Longest bearer token sent: the API server reads at most 1 MiB of request
// headers, so a longer token is refused by name before any request.
inline constexpr std::size_t kMaxBearerTokenBytes = std::size_t{1} << 20;

// What one request presents: headers (Authorization, Impersonate-*) and a
// client certificate for the TLS handshake. Holds secrets.
struct RequestCredentials {
  std::vector<std::pair<std::string, std::string>> headers;
  std::string client_cert_pem;
  std::string client_key_pem;
  // The exec credential these came from, so a 401 can replace exactly it.
  std::shared_ptr<const ExecCredential> exec;
};

// Turns a RestConfig's user settings into per-request credentials: a client
// certificate, a bearer token (or a token file, reread for every request so a
// rotated token is used at once), basic auth, or an exec plugin; plus
// impersonation headers. Safe for concurrent use.
class Authenticator {
 public:
  // Reads the client certificate and key files; runs no plugin yet.
  [[nodiscard]] static Expected<std::shared_ptr<const Authenticator>> New(const RestConfig& config,
                                                                          const std::string& ca_pem,
                                                                          const ClientOptions& options);

  [[nodiscard]] Expected<RequestCredentials> Credentials(const Context& ctx) const;

  // After the server answered 401 to `used`: true when new credentials may
  // be tried (an exec plugin was run again, or another request already did).
  [[nodiscard]] bool CanRefresh(const RequestCredentials& used) const { return exec_ && used.exec; }
  [[nodiscard]] Error Refresh(const Context& ctx, const RequestCredentials& used) const;

 private:
  Authenticator() = default;

  std::string cert_pem_;
  std::string key_pem_;
  std::string bearer_token_;
  std::string token_file_;
  std::string basic_;  // "Basic ..." header value
  std::vector<std::pair<std::string, std::string>> impersonation_;
  std::shared_ptr<ExecAuthenticator> exec_;
};

}  // namespace tessary::kube
