#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/expected.h"
#include "testcluster/clock.h"
#include "testcluster/connections.h"
#include "testcluster/faults.h"
#include "testcluster/options.h"
#include "testcluster/rbac.h"
#include "testcluster/request_info.h"
#include "testcluster/request_log.h"
#include "testcluster/resource_types.h"
#include "testcluster/store.h"
#include "testcluster/tokens.h"
#include "testcluster/user_info.h"

namespace tessary::testcluster {

// How TokenRequests are answered; changeable while the server runs.
struct TokenSettings {
  std::optional<std::int64_t> max_seconds;
  bool without_jti = false;
  bool opaque = false;
};

// One authenticated request on its way through the handlers.
struct Call {
  const httplib::Request& req;
  RequestInfo info;
  UserInfo user;
};

// The API server behind the HTTP listener: authentication, impersonation,
// authorization, faults, the request log and every handler. Its members are
// safe to use from any thread.
class ApiServer {
 public:
  explicit ApiServer(const Options& options);

  // Answers one HTTP request (the only entry point of the listener).
  void Handle(const httplib::Request& req, httplib::Response& res);

  // Mints a token for the ServiceAccount as a TokenRequest would; answers the
  // TokenRequest object. `warning` receives the shortening notice, if any.
  Expected<nlohmann::json> RequestToken(const std::string& ns, const std::string& name,
                                        const nlohmann::json& request, bool dry_run, std::string* warning);

  TokenSettings token_settings() const;
  void UpdateTokenSettings(const std::function<void(TokenSettings&)>& change);

  // Ends delays and watches early.
  void Shutdown();

  Clock clock;
  Store store;
  TokenAuthority tokens;
  FaultTable faults;
  RequestLog log;
  ConnectionTracker connections;
  std::string admin_token;
  std::string server_address;  // host:port, for discovery

 private:
  // Returns false when the connection was dropped on purpose.
  bool Serve(const httplib::Request& req, httplib::Response& res, RequestRecord* record);
  Expected<UserInfo> Authenticate(const httplib::Request& req);
  Expected<UserInfo> Impersonate(const httplib::Request& req, UserInfo user);
  Decision Decide(const Attributes& attributes) const;

  void Dispatch(const Call& call, httplib::Response& res);
  void ServeNonResource(const Call& call, httplib::Response& res);
  // The RBAC escalation refusal for writing `object`, or no error.
  Error RefuseEscalation(const Call& call, const ResourceType& type, const std::string& ns,
                         const nlohmann::json& object) const;
  void ServeObjects(const Call& call, const ResourceType& type, httplib::Response& res);
  void ServeSubresource(const Call& call, const ResourceType& type, httplib::Response& res);
  void ServeReview(const Call& call, const ResourceType& type, httplib::Response& res);
  void ServeWatch(const Call& call, const ResourceType& type, httplib::Response& res);
  void ServeToken(const Call& call, httplib::Response& res);

  mutable std::mutex mu_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  TokenSettings token_settings_;
  const bool log_requests_;
};

// Response helpers shared by the handlers.
std::string DumpJSON(const nlohmann::json& value);
void ReplyJSON(httplib::Response& res, int code, const nlohmann::json& body);
void ReplyError(httplib::Response& res, const Error& error);
// The request body as JSON; an empty body is an empty object.
Expected<nlohmann::json> ParseBody(const httplib::Request& req);
// The dryRun query parameter: true for "All", false when absent; 400 otherwise.
Expected<bool> DryRun(const httplib::Request& req);

}  // namespace tessary::testcluster
