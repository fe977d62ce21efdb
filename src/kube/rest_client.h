#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/expected.h"
#include "kube/auth.h"
#include "kube/client_options.h"
#include "kube/rest_config.h"
#include "kube/status_error.h"
#include "kube/transport.h"

namespace tessary::kube {

// One API request before credentials and escaping.
struct RestRequest {
  std::string method = "GET";
  std::string path{};  // absolute, unescaped segments already escaped by the caller
  std::vector<std::pair<std::string, std::string>> query{};  // escaped here
  std::string body{};                                        // JSON, sent as application/json
  std::string accept = "application/json";
  // What the request is about, for the wording of errors without a Status body.
  std::string resource{};
  std::string group{};
  std::string name{};
};

// The HTTP layer of the API client: credentials on every request (a 401
// answered to an exec credential runs the plugin again and retries once),
// 2xx bodies returned, anything else turned into a StatusError. Immutable and
// safe for concurrent use.
class RestClient {
 public:
  // Reads the CA and client certificate files and checks the server URL;
  // contacts nothing yet.
  [[nodiscard]] static Expected<std::shared_ptr<const RestClient>> New(const RestConfig& config,
                                                                       const ClientOptions& options);

  // The body of a 2xx answer; otherwise the transport's error or the API error.
  [[nodiscard]] Expected<std::string> Do(const Context& ctx, const RestRequest& request) const;

  // The server URL as configured.
  [[nodiscard]] const std::string& Host() const { return host_; }

 private:
  RestClient() = default;
  Expected<HttpResponse> Send(const Context& ctx, const HttpRequest& base,
                              const RequestCredentials& creds) const;

  std::string host_{};
  std::shared_ptr<Transport> transport_;
  std::shared_ptr<const Authenticator> auth_;
  std::function<void(std::string_view, std::string_view)> before_request_;
};

}  // namespace tessary::kube
