#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "account_fixture.h"
#include "service/records/grant_id.h"
#include "service/records/records.h"
#include "support/files.h"
#include "testcluster/seed.h"

namespace tessary::service::testing {

// A seeded test cluster (team-a, team-b, the usual ClusterRoles, the Roles
// reader in team-a and deployer in team-b) and a Service of the operator; the
// generated kubeconfig files go to the fixture's scratch directory.
class IssueTest : public AccountClusterTest {
 protected:
  void SeedCluster() override { ASSERT_FALSE(testcluster::Seed(*server_)); }

  // A request as `tessary issue --username <username>` fills it, writing into
  // the scratch directory.
  Options Request(const std::string& username, const std::string& mode = "cluster",
                  const std::string& role = "cluster-admin", const std::string& roleNamespace = "") const {
    Options o;
    o.username = username;
    o.namespace_name = "tessary-users";
    o.duration = "24h";
    o.mode = mode;
    o.role_name = role;
    o.role_namespace = roleNamespace;
    o.output = OutputPath(username);
    return o;
  }
  std::string OutputPath(const std::string& name) const { return dir_.path() + "/" + name + ".kubeconfig"; }

  // The report lines as "action kind target[ detail]".
  static std::vector<std::string> Lines(const Result& result) {
    std::vector<std::string> out;
    for (const IssueOperation& op : result.operations) {
      out.push_back(op.action + " " + op.kind + " " + op.Target() +
                    (op.detail.empty() ? "" : " " + op.detail));
    }
    return out;
  }

  // The name of the binding of `spec` for account tessary-users/<username>.
  std::string BindingOf(const std::string& username, const std::string& uid, const GrantSpec& spec) const {
    return BindingName(AccountRef{"tessary-users", username, uid}, spec);
  }
  static GrantSpec ClusterGrant(const std::string& role) {
    return GrantSpec{"cluster", "", "ClusterRole", role};
  }
  static GrantSpec NamespaceGrant(const std::string& ns, const std::string& kind, const std::string& role) {
    return GrantSpec{"namespace", ns, kind, role};
  }

  // The recorded credential IDs of an account, in stored order.
  std::vector<std::string> RecordedIDs(const std::string& ns, const std::string& name) const {
    auto account = server_->Get("serviceaccounts", ns, name);
    EXPECT_TRUE(account) << account.error().Message();
    std::vector<std::string> ids;
    if (!account) {
      return ids;
    }
    const auto annotations = (*account)["metadata"].value("annotations", json::object());
    const auto it = annotations.find(std::string(kCredentialsAnnotation));
    if (it == annotations.end()) {
      return ids;
    }
    // Kept in a variable: a temporary in the loop's range expression would be
    // gone before the loop body runs.
    const json document = json::parse(it->get<std::string>());
    for (const json& item : document["items"]) {
      ids.push_back(item["id"]);
    }
    return ids;
  }

  // Requests that change something on the cluster (dry runs excluded).
  std::vector<std::string> Writes() const {
    std::vector<std::string> out;
    for (const auto& r : server_->Requests()) {
      if (r.method != "GET" && r.query.find("dryRun") == std::string::npos) {
        out.push_back(r.method + " " + r.path);
      }
    }
    return out;
  }
  std::string RequestList() const {
    std::string out;
    for (const auto& r : server_->Requests()) {
      out += r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query) + " -> " +
             std::to_string(r.status) + "\n";
    }
    return out;
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
};

}  // namespace tessary::service::testing
