#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"
#include "testcluster/faults.h"
#include "testcluster/options.h"
#include "testcluster/request_log.h"

namespace tessary::testcluster {

// An in-memory Kubernetes API server on 127.0.0.1 for tests and demos. It
// serves namespaces, ServiceAccounts (with TokenRequest), the RBAC kinds,
// access reviews, discovery and a few discovery-only kinds over HTTPS with a
// CA of its own (or HTTP), and answers with the real API's status codes and
// Status bodies. The operator is "admin" (group system:masters) with the
// bearer token AdminToken(); other callers use tokens minted by TokenRequest
// and are authorized by RBAC.
//
// Test hooks: direct object access (no HTTP, no log, acting as the operator),
// the request log, fault injection, the clock and the behaviour switches. All
// members are safe to call from any thread while the server runs.
class Server {
 public:
  // Listens before it returns; the built-in namespaces default, kube-system,
  // kube-public and kube-node-lease exist.
  static Expected<std::unique_ptr<Server>> Start(Options options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Stops listening, cuts open connections and ends watches. Idempotent.
  void Stop();

  // "https://127.0.0.1:<port>" (or http).
  const std::string& URL() const;
  int Port() const;
  // The PEM of the CA that signed the serving certificate; empty over HTTP.
  const std::string& CAPEM() const;
  const std::string& AdminToken() const;

  // A kubeconfig whose current context `context_name` reaches this server as
  // the operator (token and inline CA).
  std::string OperatorKubeconfig(const std::string& context_name = "testcluster") const;
  // The same for any bearer token (for example one minted by IssueToken).
  std::string KubeconfigForToken(const std::string& token,
                                 const std::string& context_name = "testcluster") const;
  // Writes OperatorKubeconfig to `path` with mode 0600, atomically.
  Error WriteOperatorKubeconfig(const std::string& path,
                                const std::string& context_name = "testcluster") const;

  // Objects by resource name ("serviceaccounts", "roles", or with the group:
  // "roles.rbac.authorization.k8s.io"). The namespace of Create and Update
  // comes from metadata.namespace. The same rules and errors as over HTTP.
  Expected<nlohmann::json> Create(std::string_view resource, nlohmann::json object);
  Expected<nlohmann::json> Update(std::string_view resource, nlohmann::json object);
  Expected<nlohmann::json> Get(std::string_view resource, std::string_view ns, std::string_view name) const;
  // Answers the object when it stays terminating, else a Success Status.
  Expected<nlohmann::json> Delete(std::string_view resource, std::string_view ns, std::string_view name);
  // Objects in name order; an empty namespace lists all of them.
  Expected<std::vector<nlohmann::json>> List(std::string_view resource, std::string_view ns = "",
                                             std::string_view label_selector = "") const;
  // A token for the ServiceAccount as TokenRequest would mint it.
  Expected<std::string> IssueToken(std::string_view ns, std::string_view name,
                                   std::chrono::seconds lifetime = std::chrono::hours(1));
  // Every token minted so far (by TokenRequest or IssueToken), oldest first,
  // so tests can look for them where they must not be.
  std::vector<std::string> IssuedTokens() const;

  // The request log.
  std::vector<RequestRecord> Requests() const;
  void ClearRequests();
  // Requests with that method (empty: any) whose path matches the glob.
  std::size_t CountRequests(std::string_view method = "", std::string_view path_glob = "*") const;

  // Faults.
  void AddFault(FaultRule rule);
  void ClearFaults();
  // The next `count` updates (PUT or PATCH) of the object answer 409 Conflict.
  Error InjectConflicts(std::string_view resource, std::string_view ns, std::string_view name, int count);

  // Time and switches.
  std::chrono::system_clock::time_point Now() const;
  // Moves the server's clock forward (token expiry, terminating delays).
  void AdvanceClock(std::chrono::nanoseconds by);
  void SetTerminatingDelay(std::chrono::milliseconds delay);
  void SetTokenMaxSeconds(std::optional<std::int64_t> seconds);
  void SetTokensWithoutJTI(bool on);
  void SetOpaqueTokens(bool on);

  struct Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessary::testcluster
