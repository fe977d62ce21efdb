#pragma once
// Header only: it needs the test cluster, which only some test programs link.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "testcluster/server.h"

namespace tessary::testsupport {

// A test cluster on loopback, a scratch directory with a home/ of its own and
// the operator kubeconfig the cluster wrote there (context `ContextName()`).
// Everything is removed after the test.
class ClusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tessary-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/home");
    auto started = testcluster::Server::Start();
    ASSERT_TRUE(started) << started.error().Message();
    server_ = std::move(*started);
    kubeconfig_ = dir_ + "/operator.kubeconfig";
    ASSERT_FALSE(server_->WriteOperatorKubeconfig(kubeconfig_, ContextName()));
  }
  void TearDown() override {
    if (server_) {
      server_->Stop();
    }
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  // The name of the operator's context in that kubeconfig.
  virtual std::string ContextName() const { return "lab"; }

  std::string dir_;
  std::string kubeconfig_;
  std::unique_ptr<testcluster::Server> server_;
};

}  // namespace tessary::testsupport
