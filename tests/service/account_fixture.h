#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kube/client.h"
#include "service/connection.h"
#include "service/records/ownership.h"
#include "service/service.h"
#include "support/files.h"
#include "testcluster/server.h"

namespace tessary::service::testing {

using nlohmann::json;

// API paths the tests count requests on and inject faults into.
inline const std::string kCRBs = "/apis/rbac.authorization.k8s.io/v1/clusterrolebindings";
inline const std::string kTokenPath = "/api/v1/namespaces/tessary-users/serviceaccounts/alice/token";

// A running test cluster and a Service connected to it as the operator, with
// helpers that seed accounts and bindings directly into its store.
class AccountClusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartCluster();
    if (!HasFatalFailure()) {
      SeedCluster();
    }
  }
  void TearDown() override { StopCluster(); }

  // What a fixture puts into every new cluster before the test runs.
  virtual void SeedCluster() {}

  // Replaces the cluster and the connection with new ones, seeded as at the
  // start of the test and with an empty scratch directory but for the
  // operator's kubeconfig: for tables of cases that each need an untouched
  // cluster.
  void FreshCluster() {
    StopCluster();
    server_.reset();
    service_.reset();
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      std::filesystem::remove_all(entry.path());
    }
    SetUp();
  }

  void StartCluster() {
    testcluster::Options options;
    options.terminating_delay = std::chrono::milliseconds(-1);  // terminating objects stay so
    auto started = testcluster::Server::Start(options);
    ASSERT_TRUE(started) << started.error().Message();
    server_ = std::move(*started);

    // Connected the way a command connects: through the operator's kubeconfig
    // (and nothing from the developer's own environment).
    const std::string kubeconfig = dir_.path() + "/operator.kubeconfig";
    ASSERT_FALSE(server_->WriteOperatorKubeconfig(kubeconfig));
    ConnectOptions connect;
    connect.env.lookup = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    auto service = Connect(kubeconfig, "", connect);
    ASSERT_TRUE(service) << service.error().Message();
    service_ = std::make_unique<Service>(std::move(*service));
  }
  void StopCluster() {
    if (server_) {
      server_->Stop();
    }
  }

  static json ManagedLabels(const std::string& username) {
    return {{std::string(kManagedByLabel), std::string(kManagedByValue)},
            {std::string(kNameLabel), username}};
  }

  json MustCreate(std::string_view resource, json object) {
    auto created = server_->Create(resource, std::move(object));
    EXPECT_TRUE(created) << created.error().Message();
    return created ? *created : json();
  }

  void Namespace(const std::string& name) {
    if (!server_->Get("namespaces", "", name)) {
      MustCreate("namespaces", {{"metadata", {{"name", name}}}});
    }
  }

  // A ServiceAccount labelled as tessary's account `name`, with `annotations`.
  json Account(const std::string& ns, const std::string& name, json annotations = json::object()) {
    Namespace(ns);
    json meta = {{"name", name}, {"namespace", ns}, {"labels", ManagedLabels(name)}};
    if (!annotations.empty()) {
      meta["annotations"] = std::move(annotations);
    }
    return MustCreate("serviceaccounts", {{"metadata", meta}});
  }

  static json SASubject(const std::string& ns, const std::string& name) {
    return {{"kind", "ServiceAccount"}, {"name", name}, {"namespace", ns}};
  }

  // A ClusterRoleBinding (empty `ns`) or RoleBinding to roleKind/roleName.
  json Binding(const std::string& ns, const std::string& name, const std::string& roleKind,
               const std::string& roleName, json subjects, json labels = json::object()) {
    json meta = {{"name", name}};
    if (!ns.empty()) {
      Namespace(ns);
      meta["namespace"] = ns;
    }
    if (!labels.empty()) {
      meta["labels"] = std::move(labels);
    }
    json object = {
        {"metadata", meta},
        {"subjects", std::move(subjects)},
        {"roleRef", {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", roleKind}, {"name", roleName}}}};
    return MustCreate(ns.empty() ? "clusterrolebindings" : "rolebindings", std::move(object));
  }

  // A binding made by tessary for account ns/username.
  json ManagedBinding(const std::string& bindingNs, const std::string& name, const std::string& roleKind,
                      const std::string& roleName, const std::string& ns, const std::string& username) {
    return Binding(bindingNs, name, roleKind, roleName, json::array({SASubject(ns, username)}),
                   ManagedLabels(username));
  }

  bool Exists(std::string_view resource, std::string_view ns, std::string_view name) const {
    return static_cast<bool>(server_->Get(resource, ns, name));
  }
  // The stored object, or null when there is none.
  json Stored(std::string_view resource, std::string_view ns, std::string_view name) const {
    auto object = server_->Get(resource, ns, name);
    return object ? *object : json();
  }

  // A fault that holds matching requests at a gate of its own until the test
  // opens it.
  static testcluster::FaultRule Hold(std::string method, std::string path) {
    testcluster::FaultRule rule;
    rule.method = std::move(method);
    rule.path = std::move(path);
    rule.hold = std::make_shared<testcluster::Gate>();
    rule.times = 1;
    return rule;
  }
  // Holds the `nth` matching request (counted from now) at a gate until the
  // test opens it; the requests before it and after it pass untouched.
  std::shared_ptr<testcluster::Gate> HoldNth(std::string method, std::string path, int nth = 1) {
    testcluster::FaultRule rule;
    rule.method = std::move(method);
    rule.path = std::move(path);
    if (nth > 1) {
      rule.times = nth - 1;
      server_->AddFault(rule);
    }
    auto gate = std::make_shared<testcluster::Gate>();
    rule.times = 1;
    rule.hold = gate;
    server_->AddFault(rule);
    return gate;
  }
  // A fault that answers matching requests with `status` and a Status saying `message`.
  static testcluster::FaultRule Refuse(std::string method, std::string path, int status,
                                       const std::string& reason, const std::string& message) {
    testcluster::FaultRule rule;
    rule.method = std::move(method);
    rule.path = std::move(path);
    rule.status = status;
    rule.body = json{{"kind", "Status"},   {"apiVersion", "v1"}, {"status", "Failure"},
                     {"message", message}, {"reason", reason},   {"code", status}}
                    .dump();
    return rule;
  }

  // A client of the test cluster that authenticates with `token`.
  kube::Client ClientWithToken(const std::string& token) const {
    kube::RestConfig config;
    config.host = server_->URL();
    config.ca_data = server_->CAPEM();
    config.bearer_token = token;
    auto client = kube::Client::New(config);
    EXPECT_TRUE(client) << client.error().Message();
    return *client;
  }

  testsupport::TempDir dir_;
  std::unique_ptr<testcluster::Server> server_;
  std::unique_ptr<Service> service_;
  tessary::Context ctx_ = tessary::Context::Background();
};

}  // namespace tessary::service::testing
