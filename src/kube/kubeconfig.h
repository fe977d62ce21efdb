#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"
#include "kube/json.h"

namespace tessary::kube {

// One environment variable an exec credential plugin is started with.
struct ExecEnvVar {
  std::string name{};
  std::string value{};
};

// An exec credential plugin as a kubeconfig user entry configures it.
struct ExecConfig {
  std::string command{};  // absolute after loading when written with a "/" and relative to its file
  std::vector<std::string> args{};
  std::vector<ExecEnvVar> env{};
  std::string api_version{};  // client.authentication.k8s.io/v1 or /v1beta1
  std::string install_hint{};
  bool provide_cluster_info = false;
  std::string interactive_mode{};  // "Never", "IfAvailable", "Always", or empty when not written
};

// A legacy auth-provider entry; kept so callers can see it is configured.
struct AuthProviderConfig {
  std::string name{};
  std::map<std::string, std::string> config{};
};

// A cluster entry. File paths are absolute after loading.
struct Cluster {
  std::string server{};
  std::string tls_server_name{};
  bool insecure_skip_tls_verify = false;
  std::string certificate_authority{};       // file path
  std::string certificate_authority_data{};  // PEM bytes, already base64-decoded
  std::string proxy_url{};
  bool disable_compression = false;
  // The "client.authentication.k8s.io/exec" extension, handed to exec plugins.
  std::optional<Json> exec_extension{};
  std::string location{};  // the file this entry came from
};

// A user entry (client-go's AuthInfo). File paths are absolute after loading.
struct AuthInfo {
  std::string client_certificate{};       // file path
  std::string client_certificate_data{};  // PEM bytes
  std::string client_key{};               // file path
  std::string client_key_data{};          // PEM bytes
  std::string token{};
  std::string token_file{};
  std::string impersonate{};
  std::string impersonate_uid{};
  std::vector<std::string> impersonate_groups{};
  std::map<std::string, std::vector<std::string>> impersonate_user_extra{};
  std::string username{};
  std::string password{};
  std::optional<AuthProviderConfig> auth_provider{};
  std::optional<ExecConfig> exec{};
  std::string location{};
};

// A context entry: which cluster and user entries go together.
struct ContextEntry {
  std::string cluster{};
  std::string user{};
  std::string namespace_name{};
  std::string location{};
};

// The merged kubeconfig as written: entries by name, before any resolution.
// Extensions and preferences are not kept (the exec cluster extension aside).
struct RawConfig {
  std::map<std::string, Cluster> clusters{};
  std::map<std::string, AuthInfo> users{};
  std::map<std::string, ContextEntry> contexts{};
  std::string current_context{};
  // The files that were read, in precedence order; for error texts.
  std::vector<std::string> files{};

  // True when no file contributed any entry or current context.
  [[nodiscard]] bool Empty() const {
    return clusters.empty() && users.empty() && contexts.empty() && current_context.empty();
  }
};

// Parses one kubeconfig document. `location` is recorded in every entry; the
// error names the entry and field at fault but never a field's value.
[[nodiscard]] Expected<RawConfig> ParseKubeconfig(std::string_view yaml, const std::string& location);

// Makes the relative file references of every entry absolute, against the
// directory of the file that entry came from.
void ResolveLocalPaths(RawConfig* config);

}  // namespace tessary::kube
