#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/expected.h"
#include "service/records/credential.h"

namespace tessary::service {

// The inputs of one generated kubeconfig.
struct KubeconfigInput {
  std::string Username;          // the account's user name U
  std::string ContextNamespace;  // namespace of the context
  std::string ClusterName;       // cluster key; "cluster" when empty
  std::string Server;            // API server URL, written as given
  bool Insecure = false;         // skip server verification instead of pinning the CA
  std::string CA;                // PEM bytes of the cluster CA; may be empty
  std::string Token;             // the bearer token the file carries
  // The issued credential: names the user entry and is embedded as the user
  // extension. Absent only when the rendering alone is being checked.
  std::optional<service::Credential> Credential;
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
