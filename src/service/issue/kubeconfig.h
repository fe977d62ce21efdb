#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/expected.h"
#include "service/records/credential.h"

namespace tessary::service {

// The inputs of one generated kubeconfig.
struct KubeconfigInput {
  std::string username;           // the account's user name U
  std::string context_namespace;  // namespace of the context
  std::string cluster_name;       // cluster key; "cluster" when empty
  std::string server;             // API server URL, written as given
  bool insecure = false;          // skip server verification instead of pinning the CA
  std::string ca;                 // PEM bytes of the cluster CA; may be empty
  std::string token;              // the bearer token the file carries
  // The issued credential: names the user entry and is embedded as the user
  // extension. Absent only when the rendering alone is being checked.
  std::optional<service::Credential> credential;
};

// A self-contained kubeconfig (v1) with one cluster, one user and one context
// that authenticates with the token alone, as YAML with mapping keys in
// ascending order. The CA is embedded as base64 unless the file is insecure;
// the user entry is the credential's KubeconfigUser (U without a credential)
// and carries the credential as JSON under the ownership extension key. Fails
// with "API server must be an http(s) URL without credentials" for any server
// URL that is not plain http(s) with a host.
[[nodiscard]] Expected<std::string> Kubeconfig(const KubeconfigInput& input);

}  // namespace tessary::service
