#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"
#include "kube/json.h"
#include "kube/kubeconfig.h"

namespace tessary::kube {

// Everything needed to talk to one API server as one user: the resolved form
// of a kubeconfig context (or of the in-cluster service account). It holds
// credentials; nothing in this module ever prints them.
struct RestConfig {
  std::string host;  // the server URL, with scheme
  std::string tls_server_name;
  bool insecure = false;  // skip server certificate verification
  std::string ca_data;    // PEM bytes of the CA; wins over ca_file
  std::string ca_file;
  std::string cert_data;  // client certificate PEM; wins over cert_file
  std::string cert_file;
  std::string key_data;  // client key PEM; wins over key_file
  std::string key_file;
  std::string bearer_token;
  std::string bearer_token_file;  // reread when it changes; wins over bearer_token
  std::string username;
  std::string password;
  std::string impersonate;
  std::string impersonate_uid;
  std::vector<std::string> impersonate_groups;
  std::map<std::string, std::vector<std::string>> impersonate_user_extra;
  std::optional<ExecConfig> exec;
  // The cluster's exec extension, passed to a plugin with provideClusterInfo.
  std::optional<Json> exec_cluster_config;
  std::string proxy_url;  // empty: the standard proxy environment variables apply
  bool disable_compression = false;
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};  // per request
  std::string user_agent = "tessary";
};

// The error for a kubeconfig with no configuration at all; DeferredLoad then
// falls back to the in-cluster configuration. Compare with Error::Is.
[[nodiscard]] const Error& EmptyConfigError();

// Resolves the context `context_override` (or the current context when it is
// empty) of `raw` into a RestConfig. It checks that the context, its cluster
// and its user exist and are usable, and refuses auth-provider users; it
// reads no files (CA, certificate, key and token files are read when a client
// is made).
[[nodiscard]] Expected<RestConfig> ClientConfigFor(const RawConfig& raw, std::string_view context_override);

}  // namespace tessary::kube
