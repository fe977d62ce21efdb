#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/base64.h"
#include "kube/environment.h"
#include "service/connection.h"
#include "support/files.h"
#include "testcluster/server.h"

namespace tessary::service::testing {

// An environment holding exactly `vars`, so the developer's own KUBECONFIG,
// HOME and in-cluster variables never reach a test.
inline kube::Environment EnvOf(std::map<std::string, std::string> vars, std::string root = "") {
  kube::Environment env;
  env.lookup = [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(std::string(name));
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  env.root = std::move(root);
  return env;
}

// A running test cluster, a scratch directory for kubeconfig fixtures and a
// Service connected through the kubeconfig the cluster wrote.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testcluster::Options options;
    options.terminating_delay = std::chrono::milliseconds(-1);  // deleted namespaces stay terminating
    auto started = testcluster::Server::Start(options);
    ASSERT_TRUE(started) << started.error().Message();
    server_ = std::move(*started);
    operatorKubeconfig_ = dir_.path() + "/operator.kubeconfig";
    ASSERT_FALSE(server_->WriteOperatorKubeconfig(operatorKubeconfig_, "lab"));
    options_.env = EnvOf({});
  }
  void TearDown() override {
    if (server_) {
      server_->Stop();
    }
  }

  Expected<Service> ConnectTo(const std::string& kubeconfig, const std::string& context = "") const {
    return Connect(kubeconfig, context, options_);
  }

  // A Service of the operator; fails the test when it cannot connect.
  Service Operator() const {
    auto service = ConnectTo(operatorKubeconfig_);
    EXPECT_TRUE(service) << service.error().Message();
    return std::move(*service);
  }

  // A Service acting as ServiceAccount ns/name, which RBAC allows nothing yet.
  Service AsServiceAccount(const std::string& ns, const std::string& name) {
    EXPECT_TRUE(server_->Create("serviceaccounts", {{"metadata", {{"name", name}, {"namespace", ns}}}}));
    auto token = server_->IssueToken(ns, name);
    EXPECT_TRUE(token) << token.error().Message();
    const std::string path =
        dir_.Write(name + ".kubeconfig", server_->KubeconfigForToken(*token, "as-" + name));
    auto service = ConnectTo(path);
    EXPECT_TRUE(service) << service.error().Message();
    return std::move(*service);
  }

  void Create(std::string_view resource, nlohmann::json object) {
    auto created = server_->Create(resource, std::move(object));
    ASSERT_TRUE(created) << created.error().Message();
  }

  std::string CAData() const { return Base64Encode(server_->CAPEM()); }

  testsupport::TempDir dir_;
  std::unique_ptr<testcluster::Server> server_;
  std::string operatorKubeconfig_;
  ConnectOptions options_;
  tessary::Context ctx_ = tessary::Context::Background();
};

}  // namespace tessary::service::testing
