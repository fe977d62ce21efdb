#pragma once

#include <sys/types.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"

namespace tessary::testsupport {

// A fresh real Kubernetes API server (kube-apiserver and etcd) on loopback,
// served by scripts/realcluster.sh. The end-to-end suite uses one per test
// when TESSARY_REAL_CLUSTER_BIN names the folder holding the two binaries
// (`realcluster.sh test` sets it); otherwise it uses the in-process test
// cluster.
class RealCluster {
 public:
  // The folder of the binaries, or empty when the suite runs against the test cluster.
  static std::string BinaryDir();

  // Starts a cluster with its state in `dir` and waits until it is ready.
  // The operator kubeconfig (context `context`) is in Kubeconfig(). On
  // failure returns null and sets `error`. `apiserverFlags` are added to
  // kube-apiserver's command line.
  static std::unique_ptr<RealCluster> Start(const std::string& dir, const std::string& context,
                                            std::string* error, const std::string& apiserverFlags = "");
  ~RealCluster();
  RealCluster(const RealCluster&) = delete;
  RealCluster& operator=(const RealCluster&) = delete;

  const std::string& Kubeconfig() const { return kubeconfig_; }
  const std::string& URL() const { return url_; }
  // The PEM of the CA that signed the serving certificate.
  std::string CAPEM() const;
  // The audit log: one JSON event per request, in order.
  std::vector<nlohmann::json> AuditEvents() const;
  // The audit log as written.
  std::string AuditLog() const;

  // Carries out a line of the script's control channel ("stop apiserver",
  // "start etcd", …) and returns once it is done: after a start, once the
  // API server answers ready again. Returns what went wrong, or empty.
  std::string Control(const std::string& command) const;

  // kubectl as the operator.
  ProcessResult Kubectl(std::vector<std::string> args) const;
  // Creates the object of `resource` ("roles", "namespaces", …); when it
  // exists already and `replace` is set, replaces it. Returns kubectl's
  // complaint, or empty on success.
  std::string Create(std::string_view resource, nlohmann::json object, bool replace) const;
  std::optional<nlohmann::json> Get(std::string_view resource, std::string_view ns,
                                    std::string_view name) const;
  // Objects of every namespace.
  std::vector<nlohmann::json> List(std::string_view resource) const;
  // A TokenRequest token for the ServiceAccount.
  std::string Token(std::string_view ns, std::string_view name) const;

 private:
  RealCluster() = default;

  std::string dir_;
  std::string kubeconfig_;
  std::string url_;
  pid_t pid_ = -1;
};

}  // namespace tessary::testsupport
