#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/expected.h"

namespace tessary::kube {

// How to reach one API server: address, server verification and proxy.
// Client credentials come with each request, since plugins may rotate them.
struct TransportConfig {
  std::string server{};           // URL with scheme; its path is a prefix of every request path
  std::string tls_server_name{};  // verify (and send SNI) as this name instead of the URL's host
  bool insecure = false;          // skip server certificate verification
  std::string ca_pem{};           // trusted CA certificates; empty: the system trust store
  std::string proxy_url{};        // empty: the standard proxy environment variables
  bool disable_compression = false;
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};  // per request
  std::string user_agent = "tessary";
};

struct HttpRequest {
  std::string method = "GET";
  std::string path{};  // absolute path and query, e.g. /api/v1/namespaces?labelSelector=a%3Db
  std::vector<std::pair<std::string, std::string>> headers{};
  std::string body{};
  std::string client_cert_pem{};  // presented in the TLS handshake when set, with the key
  std::string client_key_pem{};
};

struct HttpResponse {
  int status = 0;
  std::string content_type{};
  std::string body{};
  std::string retry_after{};  // the Retry-After header, as sent
};

// A libcurl HTTP(S) client for one server. Connections are kept and reused
// across requests (one TLS handshake per connection, not per request) and
// TLS sessions are shared between connections. Safe for concurrent use from
// several threads; each concurrent request uses its own connection.
class Transport {
 public:
  [[nodiscard]] static Expected<std::shared_ptr<Transport>> New(TransportConfig config);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Sends one request and reads the whole answer, whatever its status code.
  // Ends within about 50 ms once `ctx` is done (its error is wrapped), and
  // after the configured time-out (kTimeout). Error texts name the method and
  // URL, never a header, body or credential. A connection that could not be
  // made or that broke has ConnectFailedError or ConnectionBrokenError
  // (transient.h) in the chain.
  [[nodiscard]] Expected<HttpResponse> Do(const Context& ctx, const HttpRequest& request) const;

  // The server URL without user information, as error texts show it.
  [[nodiscard]] const std::string& DisplayServer() const;

  struct Impl;

 private:
  explicit Transport(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessary::kube
