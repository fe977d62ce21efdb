/*
 * Resolves a parsed kubeconfig into the settings for one server and one user. ClientConfigFor
 * follows names from context to cluster to user, copies the cluster's settings, lets ApplyUser
 * check and add the credentials, and settles the server URL last. Errors name the entry at fault
 * and, where known, the file it came from.
 */
#include "kube/rest_config.h"

#include "core/format.h"

namespace tessary::kube {
namespace {

// Names the loaded files for error messages, such as "a, b" for two of them.
std::string FileList(const RawConfig& raw) {
  if (raw.files.empty()) {
    return "the kubeconfig";
  }
  std::string out;
  for (const auto& f : raw.files) {
    out += out.empty() ? "" : ", ";
    out += f;
  }
  return out;
}

// The result starts with a space, so callers append it directly to a name; an unknown location
// adds nothing.
std::string Origin(const std::string& location) {
  return location.empty() ? std::string() : Sprintf(" (in %s)", location);
}

// A server written without a scheme gets https when TLS settings are present,
// like the standard client.
std::string NormalizeServer(const std::string& server, bool tls) {
  if (server.find("://") != std::string::npos) {
    return server;
  }
  return (tls ? "https://" : "http://") + server;
}

// Copies one user's credentials into out after refusing unusable combinations. The plugin check
// comes after fields have been written, so on an error out may be partly filled and the caller
// must drop it.
Error ApplyUser(const std::string& name, const AuthInfo& user, RestConfig* out) {
  const std::string where = Sprintf("user %q%s", name, Origin(user.location));
  if (user.auth_provider) {
    return Errorf("%s: auth-provider %q is not supported; configure an exec credential plugin instead", where,
                  user.auth_provider->name);
  }
  const bool has_token = !user.token.empty() || !user.token_file.empty();
  const bool has_basic = !user.username.empty() || !user.password.empty();
  if (has_token && has_basic) {
    return Errorf("%s: more than one authentication method (token and basic); only one is allowed", where);
  }
  const bool has_cert = !user.client_certificate.empty() || !user.client_certificate_data.empty();
  const bool has_key = !user.client_key.empty() || !user.client_key_data.empty();
  // Inline data and a file path count alike, so a certificate given as data may be paired with a
  // key given as a file.
  if (has_cert != has_key) {
    return Errorf("%s: a client certificate needs a client key and the other way round", where);
  }
  out->cert_data = user.client_certificate_data;
  // Inline data wins: the path is cleared, so the result carries a single source.
  out->cert_file = user.client_certificate_data.empty() ? user.client_certificate : "";
  out->key_data = user.client_key_data;
  out->key_file = user.client_key_data.empty() ? user.client_key : "";
  out->bearer_token = user.token;
  out->bearer_token_file = user.token_file;
  out->username = user.username;
  out->password = user.password;
  out->impersonate = user.impersonate;
  out->impersonate_uid = user.impersonate_uid;
  out->impersonate_groups = user.impersonate_groups;
  out->impersonate_user_extra = user.impersonate_user_extra;
  // A token or basic auth takes precedence over a plugin, as in the standard client.
  if (user.exec && !has_token && !has_basic) {
    // An empty command is refused only when the plugin would be used; a user who also has a token
    // passes.
    if (user.exec->command.empty()) {
      return Errorf("%s: exec plugin has no command", where);
    }
    out->exec = user.exec;
  }
  return {};
}

}  // namespace

const Error& EmptyConfigError() {
  static const Error kErr = Error::New("no configuration has been provided");
  return kErr;
}

Expected<RestConfig> ClientConfigFor(const RawConfig& raw, std::string_view context_override) {
  // With an override the lookup goes on even when the configuration is empty, and the caller gets
  // an error about the missing context rather than EmptyConfigError, which callers treat as a cue
  // to fall back.
  if (raw.Empty() && context_override.empty()) {
    return EmptyConfigError();
  }
  const std::string context_name =
      context_override.empty() ? raw.current_context : std::string(context_override);
  if (context_name.empty()) {
    return Errorf("no context chosen: %s sets no current-context", FileList(raw));
  }
  const auto ctx = raw.contexts.find(context_name);
  if (ctx == raw.contexts.end()) {
    return Errorf("context %q does not exist in %s", context_name, FileList(raw));
  }
  const ContextEntry& entry = ctx->second;
  const std::string where = Sprintf("context %q%s", context_name, Origin(entry.location));
  if (entry.cluster.empty()) {
    return Errorf("%s names no cluster", where);
  }
  const auto cluster = raw.clusters.find(entry.cluster);
  if (cluster == raw.clusters.end()) {
    return Errorf("%s names cluster %q, which does not exist in %s", where, entry.cluster, FileList(raw));
  }
  const Cluster& c = cluster->second;
  if (c.server.empty()) {
    return Errorf("cluster %q%s has no server", entry.cluster, Origin(c.location));
  }

  RestConfig out;
  out.tls_server_name = c.tls_server_name;
  out.insecure = c.insecure_skip_tls_verify;
  out.ca_data = c.certificate_authority_data;
  out.ca_file = c.certificate_authority_data.empty() ? c.certificate_authority : "";
  out.proxy_url = c.proxy_url;
  out.disable_compression = c.disable_compression;
  out.exec_cluster_config = c.exec_extension;

  // A context without a user is valid; the credential fields then stay empty.
  if (!entry.user.empty()) {
    const auto user = raw.users.find(entry.user);
    if (user == raw.users.end()) {
      return Errorf("%s names user %q, which does not exist in %s", where, entry.user, FileList(raw));
    }
    if (Error err = ApplyUser(entry.user, user->second, &out)) {
      return err;
    }
  }
  // This must follow ApplyUser, because a client certificate also selects https. A token alone
  // does not.
  const bool tls = !out.ca_data.empty() || !out.ca_file.empty() || !out.cert_data.empty() ||
                   !out.cert_file.empty() || out.insecure;
  out.host = NormalizeServer(c.server, tls);
  return out;
}

}  // namespace tessary::kube
