#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/expected.h"
#include "core/time.h"
#include "kube/json.h"

namespace tessary::kube {

// The exec credential plugin API versions this client speaks.
inline constexpr std::string_view kExecV1 = "client.authentication.k8s.io/v1";
inline constexpr std::string_view kExecV1Beta1 = "client.authentication.k8s.io/v1beta1";

// What a plugin hands back (ExecCredential.status). Holds secrets.
struct ExecCredential {
  std::string token{};
  std::string client_certificate_data{};  // PEM
  std::string client_key_data{};          // PEM
  std::optional<Time> expiration{};       // none: valid until the server refuses it
};

// The cluster a plugin is asked for, sent when provideClusterInfo is set.
struct ExecClusterInfo {
  std::string server{};
  std::string tls_server_name{};
  bool insecure_skip_tls_verify = false;
  std::string certificate_authority_data{};  // PEM; sent base64-encoded
  std::string proxy_url{};
  bool disable_compression = false;
  std::optional<Json> config{};  // the cluster's exec extension
};

// The KUBERNETES_EXEC_INFO document a plugin reads from its environment.
[[nodiscard]] std::string ExecInfoJson(std::string_view api_version, bool interactive,
                                       const std::optional<ExecClusterInfo>& cluster);

// Decodes a plugin's standard output and checks it as the standard client
// does (same API version, a status with a token or a certificate and key).
// Errors never quote the output, which holds the credential.
[[nodiscard]] Expected<ExecCredential> ParseExecCredential(std::string_view output,
                                                           std::string_view api_version);

}  // namespace tessary::kube
