/*
 * Turns the user settings of a cluster configuration into the headers and client certificate of
 * each request. New does the work that can be done once: it loads certificate and key, checks the
 * inline token, and builds the basic and impersonation headers. Credentials then runs per request,
 * rereading a token file or asking the exec plugin as needed, and Refresh replaces an exec
 * credential that the server refused. The object is handed out as const after New, so requests
 * share its fields without changing them.
 */
#include "kube/auth.h"

#include <algorithm>

#include "core/base64.h"
#include "core/format.h"
#include "core/unicode_text.h"
#include "core/url_escape.h"
#include "kube/file_util.h"

namespace tessary::kube {
namespace {

// A token travels in an HTTP header, where a line break would start a header
// of the token's choosing; no token has control characters.
bool HasControl(std::string_view token) {
  return std::any_of(token.begin(), token.end(), [](char c) {
    // Without the cast, bytes of 0x80 and above would be negative where char is signed and would
    // count as below 0x20.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

// The API server reads at most 1 MiB of request headers, so a longer token
// can never be accepted; refusing it here names it instead of failing deep
// in the transport.
Error CheckTokenSize(std::string_view token, std::string_view source) {
  if (token.size() > kMaxBearerTokenBytes) {
    return Errorf(
        "bearer token from %s is %d bytes, more than the %s of request headers the API server accepts",
        source, token.size(), SizeText(kMaxBearerTokenBytes));
  }
  return {};
}

}  // namespace

Expected<std::shared_ptr<const Authenticator>> Authenticator::New(const RestConfig& config,
                                                                  const std::string& ca_pem,
                                                                  const ClientOptions& options) {
  // The constructor is private, so std::make_shared cannot be used here.
  std::shared_ptr<Authenticator> auth(new Authenticator());
  auth->cert_pem_ = config.cert_data;
  // Inline data wins over a file, which is then not read at all; the key below follows the same
  // rule.
  if (auth->cert_pem_.empty() && !config.cert_file.empty()) {
    auto bytes = ReadFileBytes(config.cert_file);
    if (!bytes) {
      return Errorf("read client certificate: %w", bytes.error());
    }
    auth->cert_pem_ = std::move(*bytes);
  }
  auth->key_pem_ = config.key_data;
  if (auth->key_pem_.empty() && !config.key_file.empty()) {
    auto bytes = ReadFileBytes(config.key_file);
    if (!bytes) {
      return Errorf("read client key: %w", bytes.error());
    }
    auth->key_pem_ = std::move(*bytes);
  }
  if (Error err = CheckTokenSize(config.bearer_token, "the kubeconfig's inline token")) {
    return err;
  }
  // The inline token is not trimmed, so even a trailing newline is refused here, whereas a token
  // file may end with one.
  if (HasControl(config.bearer_token)) {
    return Error::New("the kubeconfig's bearer token contains control characters");
  }
  auth->bearer_token_ = config.bearer_token;
  auth->token_file_ = config.bearer_token_file;
  if (!config.username.empty() || !config.password.empty()) {
    // One of the two may be empty; the colon is still written, so a lone password "x" is encoded
    // as ":x".
    auth->basic_ = "Basic " + Base64Encode(config.username + ":" + config.password);
  }
  if (!config.impersonate.empty()) {
    auth->impersonation_.emplace_back("Impersonate-User", config.impersonate);
  }
  if (!config.impersonate_uid.empty()) {
    auth->impersonation_.emplace_back("Impersonate-Uid", config.impersonate_uid);
  }
  for (const auto& group : config.impersonate_groups) {
    // Each group gets its own header of the same name, which is why the headers are a list of
    // pairs and not a map.
    auth->impersonation_.emplace_back("Impersonate-Group", group);
  }
  for (const auto& [key, values] : config.impersonate_user_extra) {
    for (const auto& value : values) {
      // The key becomes part of a header name, where characters such as '/' are not allowed, so it
      // is escaped. A key with two values yields two headers.
      auth->impersonation_.emplace_back("Impersonate-Extra-" + PathEscape(key), value);
    }
  }
  // A token, token file or basic login takes precedence over an exec plugin. The plugin is then
  // never set up, and exec_ stays null. A client certificate does not count, so it can be combined
  // with a plugin.
  const bool has_header_auth =
      !auth->bearer_token_.empty() || !auth->token_file_.empty() || !auth->basic_.empty();
  if (config.exec && !has_header_auth) {
    ExecClusterInfo cluster;
    cluster.server = config.host;
    cluster.tls_server_name = config.tls_server_name;
    cluster.insecure_skip_tls_verify = config.insecure;
    cluster.certificate_authority_data = ca_pem;
    cluster.proxy_url = config.proxy_url;
    cluster.disable_compression = config.disable_compression;
    cluster.config = config.exec_cluster_config;
    // The plugin runs inside a request, so it gets no more time than one
    // (the request time-out, 30 s for every connection the service makes).
    const auto timeout =
        config.timeout.count() > 0 ? std::min(options.exec_timeout, config.timeout) : options.exec_timeout;
    ExecAuthOptions exec_options{options.process_runner, options.now, options.exec_stdin_unavailable,
                                 timeout};
    auto exec = ExecAuthenticator::Shared(*config.exec, std::move(cluster), std::move(exec_options));
    if (!exec) {
      return exec.error();
    }
    auth->exec_ = *exec;
  }
  return std::shared_ptr<const Authenticator>(std::move(auth));
}

Expected<RequestCredentials> Authenticator::Credentials(const Context& ctx) const {
  RequestCredentials creds;
  creds.client_cert_pem = cert_pem_;
  creds.client_key_pem = key_pem_;
  // Exactly one source supplies the Authorization header, in the order token file, inline token,
  // basic, exec plugin. A failing token file is an error and does not fall through to the inline
  // token.
  if (!token_file_.empty()) {
    auto bytes = ReadFileBytes(token_file_);
    if (!bytes) {
      return Errorf("read token file: %w", bytes.error());
    }
    // Trimming comes before the checks, so the newline that usually ends such a file neither
    // counts towards the size nor is refused as a control character.
    std::string token(TrimAsciiSpace(*bytes));
    if (token.empty()) {
      return Errorf("read token file: %s is empty", token_file_);
    }
    if (Error err = CheckTokenSize(token, Sprintf("token file %s", token_file_))) {
      return err;
    }
    if (HasControl(token)) {
      return Errorf("read token file: %s contains control characters", token_file_);
    }
    creds.headers.emplace_back("Authorization", "Bearer " + token);
  } else if (!bearer_token_.empty()) {
    creds.headers.emplace_back("Authorization", "Bearer " + bearer_token_);
  } else if (!basic_.empty()) {
    creds.headers.emplace_back("Authorization", basic_);
  } else if (exec_) {
    auto cred = exec_->Get(ctx);
    if (!cred) {
      return Errorf("getting credentials: %w", cred.error());
    }
    // Keeping the credential with the request lets Refresh tell the plugin cache which one was
    // refused.
    creds.exec = *cred;
    if (Error err = CheckTokenSize(creds.exec->token, "the exec plugin")) {
      return Errorf("getting credentials: %w", err);
    }
    if (HasControl(creds.exec->token)) {
      return Error::New("getting credentials: the exec plugin's token contains control characters");
    }
    // A plugin may return only a client certificate; no Authorization header is sent then.
    if (!creds.exec->token.empty()) {
      creds.headers.emplace_back("Authorization", "Bearer " + creds.exec->token);
    }
    // Certificate and key are replaced together, because a plugin's certificate would not match
    // the configured key.
    if (!creds.exec->client_certificate_data.empty()) {
      creds.client_cert_pem = creds.exec->client_certificate_data;
      creds.client_key_pem = creds.exec->client_key_data;
    }
  }
  // Impersonation headers are added whichever source was used, since they say whom to act as and
  // not who is calling.
  creds.headers.insert(creds.headers.end(), impersonation_.begin(), impersonation_.end());
  return creds;
}

Error Authenticator::Refresh(const Context& ctx, const RequestCredentials& used) const {
  // Static credentials would be the same on a second try, so only those from a plugin can be
  // refreshed.
  if (!exec_ || !used.exec) {
    return Error::New("no refreshable credential");
  }
  if (Error err = exec_->Refresh(ctx, used.exec)) {
    return Errorf("getting credentials: %w", err);
  }
  return {};
}

}  // namespace tessary::kube
