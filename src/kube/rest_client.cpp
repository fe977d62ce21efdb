/*
 * Builds the API client from a resolved configuration and turns one request description into a
 * body or an error. New gathers the CA, then the transport, then the authenticator, and stops at
 * the first failure. Do composes the path and headers, gets credentials, and passes both to Send,
 * which merges them and hands the result to the transport.
 */
#include "kube/rest_client.h"

#include "core/format.h"
#include "core/url_escape.h"
#include "kube/file_util.h"

namespace tessary::kube {

Expected<std::shared_ptr<const RestClient>> RestClient::New(const RestConfig& config,
                                                            const ClientOptions& options) {
  std::string ca_pem = config.ca_data;
  if (ca_pem.empty() && !config.ca_file.empty()) {
    auto bytes = ReadFileBytes(config.ca_file);
    if (!bytes) {
      return Errorf("read certificate authority: %w", bytes.error());
    }
    ca_pem = std::move(*bytes);
  }
  TransportConfig tc;
  tc.server = config.host;
  tc.tls_server_name = config.tls_server_name;
  tc.insecure = config.insecure;
  // With verification off the transport gets no CA, while the authenticator below is still given
  // the one that was read.
  tc.ca_pem = config.insecure ? std::string() : ca_pem;
  tc.proxy_url = config.proxy_url;
  tc.disable_compression = config.disable_compression;
  tc.timeout = config.timeout;
  tc.user_agent = config.user_agent;
  auto transport = Transport::New(std::move(tc));
  if (!transport) {
    return transport.error();
  }
  auto auth = Authenticator::New(config, ca_pem, options);
  if (!auth) {
    return auth.error();
  }
  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<RestClient> client(new RestClient());
  client->host_ = config.host;
  client->transport_ = std::move(*transport);
  client->auth_ = std::move(*auth);
  client->before_request_ = options.before_request;
  return std::shared_ptr<const RestClient>(std::move(client));
}

Expected<HttpResponse> RestClient::Send(const Context& ctx, const HttpRequest& base,
                                        const RequestCredentials& creds) const {
  if (before_request_) {
    before_request_(base.method, base.path);
  }
  // Credentials go onto a copy, so a retry starts from the same base without the refused headers.
  HttpRequest request = base;
  request.headers.insert(request.headers.end(), creds.headers.begin(), creds.headers.end());
  request.client_cert_pem = creds.client_cert_pem;
  request.client_key_pem = creds.client_key_pem;
  return transport_->Do(ctx, request);
}

Expected<std::string> RestClient::Do(const Context& ctx, const RestRequest& request) const {
  HttpRequest http;
  http.method = request.method;
  http.path = request.path;
  char sep = '?';
  for (const auto& [key, value] : request.query) {
    // For example, limit=5 and dryRun=All append "?limit=5&dryRun=All".
    http.path += sep + QueryEscape(key) + "=" + QueryEscape(value);
    sep = '&';
  }
  http.headers.emplace_back("Accept", request.accept);
  if (!request.body.empty()) {
    http.headers.emplace_back("Content-Type", "application/json");
    http.body = request.body;
  }

  auto creds = auth_->Credentials(ctx);
  if (!creds) {
    return creds.error();
  }
  auto response = Send(ctx, http, *creds);
  Error refresh_error;
  if (response && response->status == 401 && auth_->CanRefresh(*creds)) {
    // The plugin's credential was refused: get a new one and try once more.
    refresh_error = auth_->Refresh(ctx, *creds);
    // If the refresh fails, the first 401 response stays in place and becomes the error below,
    // with the refresh failure added in parentheses.
    if (!refresh_error) {
      creds = auth_->Credentials(ctx);
      if (!creds) {
        return creds.error();
      }
      response = Send(ctx, http, *creds);
    }
  }
  if (!response) {
    return response.error();
  }
  // A redirect status that reaches this point counts as an error too.
  if (response->status >= 200 && response->status < 300) {
    return std::move(response->body);
  }
  const RequestTarget target{request.method, request.resource, request.group, request.name};
  Error err = ErrorFromResponse(response->status, response->content_type, response->body, target,
                                response->retry_after);
  if (refresh_error) {
    return Errorf("%w (%v)", err, refresh_error);
  }
  return err;
}

}  // namespace tessary::kube
