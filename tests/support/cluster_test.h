#pragma once
// Header only: it needs the test cluster, which only some test programs link.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base64.h"
#include "support/files.h"
#include "support/real_cluster.h"
#include "testcluster/seed.h"
#include "testcluster/server.h"

namespace tessary::testsupport {

// A test cluster on loopback, a scratch directory with a home/ of its own and
// the operator kubeconfig the cluster wrote there (context `ContextName()`).
// Everything is removed after the test.
//
// When RealCluster::BinaryDir() is set, each test gets a fresh real API
// server instead (`real_`, with `server_` null). The helpers below work on
// either; tests that need the test cluster's request log, faults or clock
// check External() and skip, saying why.
class ClusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = std::make_unique<TempDir>();
    ASSERT_NE(tmp_->path(), "");
    dir_ = tmp_->path();
    std::filesystem::create_directories(dir_ + "/home");
    if (!RealCluster::BinaryDir().empty()) {
      std::string error;
      real_ = RealCluster::Start(dir_ + "/cluster", ContextName(), &error, RealApiserverFlags());
      ASSERT_NE(real_, nullptr) << error;
      kubeconfig_ = real_->Kubeconfig();
      return;
    }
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
    real_.reset();
    seenAudit_.clear();
    tmp_.reset();
  }

  // The name of the operator's context in that kubeconfig.
  virtual std::string ContextName() const { return "lab"; }

  // More kube-apiserver flags for a real server.
  virtual std::string RealApiserverFlags() const { return ""; }

  // True when the test runs against a real API server.
  bool External() const { return real_ != nullptr; }

  // The text as this test compares it. A real API server is born with
  // ClusterRoleBindings to the groups every ServiceAccount is in
  // (system:discovery, system:basic-user, …), which tessary rightly lists as
  // external grants; the test cluster authorizes through the same bindings
  // but does not list them. On a real server their lines are dropped and the
  // padding of table columns, which they widen, is squeezed to one space.
  std::string Normal(const std::string& text) const {
    if (!real_) {
      return text;
    }
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("ClusterRole/system:") != std::string::npos) {
        continue;
      }
      std::string squeezed;
      for (const char c : line) {
        if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) {
          squeezed += c;
        }
      }
      out += squeezed + "\n";
    }
    return out;
  }

  // Creates the object as the operator. On a real server an object of that
  // name may exist already (the built-in ClusterRoles): the test's own
  // definition replaces it.
  void CreateObject(std::string_view resource, nlohmann::json object) {
    if (real_) {
      const std::string error = real_->Create(resource, std::move(object), true);
      ASSERT_EQ(error, "");
      return;
    }
    auto created = server_->Create(resource, std::move(object));
    ASSERT_TRUE(created) << created.error().Message();
  }

  std::optional<nlohmann::json> GetObject(std::string_view resource, std::string_view ns,
                                          std::string_view name) const {
    if (real_) {
      return real_->Get(resource, ns, name);
    }
    auto got = server_->Get(resource, ns, name);
    return got ? std::optional<nlohmann::json>(*got) : std::nullopt;
  }

  // Objects of every namespace.
  std::vector<nlohmann::json> ListObjects(std::string_view resource) const {
    if (real_) {
      return real_->List(resource);
    }
    auto listed = server_->List(resource);
    EXPECT_TRUE(listed) << listed.error().Message();
    return listed ? *listed : std::vector<nlohmann::json>{};
  }

  // The requests since ClearRequests in arrival order: the test cluster's
  // request log, or the real server's audit log without the server's own
  // loopback requests (its verbs read as the HTTP methods that carry them).
  std::vector<testcluster::RequestRecord> Requests() const {
    if (!real_) {
      return server_->Requests();
    }
    std::vector<nlohmann::json> events = real_->AuditEvents();
    std::stable_sort(events.begin(), events.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
      return a.value("requestReceivedTimestamp", "") < b.value("requestReceivedTimestamp", "");
    });
    std::vector<testcluster::RequestRecord> records;
    for (const nlohmann::json& e : events) {
      const std::string user = e["user"].value("username", "");
      if (user == "system:apiserver" || e.value("auditID", "").empty() ||
          std::find(seenAudit_.begin(), seenAudit_.end(), e["auditID"]) != seenAudit_.end()) {
        continue;
      }
      testcluster::RequestRecord r;
      const std::string verb = e.value("verb", "");
      r.method = verb == "create"                                 ? "POST"
                 : verb == "update"                               ? "PUT"
                 : verb == "patch"                                ? "PATCH"
                 : verb == "delete" || verb == "deletecollection" ? "DELETE"
                                                                  : "GET";
      const std::string uri = e.value("requestURI", "");
      const std::size_t q = uri.find('?');
      r.path = uri.substr(0, q);
      r.query = q == std::string::npos ? "" : uri.substr(q + 1);
      r.user = user;
      r.status = e.contains("responseStatus") ? e["responseStatus"].value("code", 0) : 0;
      records.push_back(std::move(r));
    }
    return records;
  }

  // The request log as text, to look for what must never be in it: the
  // test cluster's log as tests print it ("METHOD path?query -> status
  // (user)"), or the real server's whole audit log (at the Metadata level,
  // so requests and answers without their bodies).
  std::string RequestLogText() const {
    if (real_) {
      return real_->AuditLog();
    }
    std::string text;
    for (const testcluster::RequestRecord& r : server_->Requests()) {
      text += r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query) + " -> " +
              std::to_string(r.status) + " (" + (r.user.empty() ? "-" : r.user) + ")\n";
    }
    return text;
  }

  void ClearRequests() {
    if (!real_) {
      server_->ClearRequests();
      return;
    }
    for (const nlohmann::json& e : real_->AuditEvents()) {
      seenAudit_.push_back(e.value("auditID", ""));
    }
  }

  // Requests with that method (empty: any) and exactly that path (empty: any).
  std::size_t CountRequests(std::string_view method = "", std::string_view path = "") const {
    std::size_t n = 0;
    for (const testcluster::RequestRecord& r : Requests()) {
      n += (method.empty() || r.method == method) && (path.empty() || r.path == path);
    }
    return n;
  }

  // The demo namespaces and roles. A real server has built-in roles of the
  // same names, but without its controller manager the aggregated ones
  // (view, edit, admin) have no rules: the seed's definitions replace them.
  void SeedCluster() {
    if (!real_) {
      ASSERT_FALSE(testcluster::Seed(*server_));
      return;
    }
    for (const testcluster::SeedObject& item : testcluster::SeedObjects()) {
      const bool role = item.resource == "clusterroles" || item.resource == "roles";
      const std::string error = real_->Create(item.resource, item.object, role);
      ASSERT_TRUE(error.empty() || error.find("AlreadyExists") != std::string::npos) << error;
    }
  }

  // A kubeconfig for an operator who is admin of namespace `ns` only: the
  // ServiceAccount `name` there, bound to the ClusterRole admin by a
  // RoleBinding, with a TokenRequest token.
  std::string NamespaceAdminKubeconfig(const std::string& ns, const std::string& name) {
    CreateObject("serviceaccounts", {{"metadata", {{"name", name}, {"namespace", ns}}}});
    CreateObject("rolebindings",
                 {{"metadata", {{"name", name + "-admin"}, {"namespace", ns}}},
                  {"subjects", {{{"kind", "ServiceAccount"}, {"name", name}, {"namespace", ns}}}},
                  {"roleRef",
                   {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "ClusterRole"}, {"name", "admin"}}}});
    std::string token;
    std::string server;
    std::string ca;
    if (real_) {
      token = real_->Token(ns, name);
      server = real_->URL();
      ca = real_->CAPEM();
    } else {
      auto issued = server_->IssueToken(ns, name);
      EXPECT_TRUE(issued) << issued.error().Message();
      token = issued ? *issued : "";
      server = server_->URL();
      ca = server_->CAPEM();
    }
    EXPECT_NE(token, "");
    nlohmann::json config = {
        {"apiVersion", "v1"},
        {"kind", "Config"},
        {"clusters",
         {{{"name", "c"},
           {"cluster", {{"server", server}, {"certificate-authority-data", Base64Encode(ca)}}}}}},
        {"users", {{{"name", name}, {"user", {{"token", token}}}}}},
        {"contexts", {{{"name", ns + "-admin"}, {"context", {{"cluster", "c"}, {"user", name}}}}}},
        {"current-context", ns + "-admin"}};
    const std::string path = dir_ + "/" + name + ".operator.kubeconfig";
    std::ofstream(path) << config.dump(2);
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return path;
  }

  std::unique_ptr<TempDir> tmp_;
  std::string dir_;
  std::string kubeconfig_;
  std::unique_ptr<testcluster::Server> server_;
  std::unique_ptr<RealCluster> real_;
  std::vector<std::string> seenAudit_;
};

}  // namespace tessary::testsupport
