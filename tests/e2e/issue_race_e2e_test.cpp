// Issuances that race each other and a revocation, through the real binary,
// on the test cluster and, through scripts/realcluster.sh, a real API server.
// What each account ends up allowed to do is asked of kubectl with the issued
// files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/context.h"
#include "service/connection.h"
#include "service/records/grant_id.h"
#include "service/service.h"
#include "support/cluster_test.h"
#include "support/process.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::kKubectl;
using testsupport::ProcessResult;

class IssueRaceE2ETest : public testsupport::ClusterTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kKubectl)) {
      GTEST_SKIP() << "kubectl is not installed";
    }
    ClusterTest::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    fs::create_directories(dir_ + "/kubectl-home");
    SeedCluster();
  }

  // tessary with its output files in `scratch`, a folder of the caller's own,
  // so that several can run at once.
  ProcessResult Tessary(std::vector<std::string> args, const std::string& scratch) const {
    args.insert(args.begin(), TESSARY_BINARY);
    args.insert(args.end(), {"--kubeconfig", kubeconfig_});
    fs::create_directories(scratch);
    return testsupport::RunProcess(
        std::move(args), {"HOME=" + dir_ + "/home", "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TZ=UTC"}, scratch);
  }

  ProcessResult Kubectl(const std::string& kubeconfig, std::vector<std::string> args) const {
    args.insert(args.begin(), {kKubectl, "--kubeconfig", kubeconfig, "--request-timeout=20s"});
    return testsupport::RunProcess(std::move(args),
                                   {"HOME=" + dir_ + "/kubectl-home",
                                    "KUBECACHEDIR=" + dir_ + "/kubectl-home/cache", "PATH=/usr/bin:/bin"},
                                   dir_);
  }

  // kubectl's answer to whether the file's account may read ConfigMap `name`
  // in team-a: "yes" or "no".
  std::string CanReadConfigMap(const std::string& kubeconfig, const std::string& name) const {
    const ProcessResult asked =
        Kubectl(kubeconfig, {"auth", "can-i", "get", "configmaps/" + name, "-n", "team-a"});
    EXPECT_TRUE(asked.status == 0 || asked.out == "no\n") << asked.err;
    return asked.out.substr(0, asked.out.find('\n'));
  }

  // The Roles of team-a bound to the account, as kubectl lists the RoleBindings.
  std::set<std::string> BoundRoles(const std::string& username) const {
    const ProcessResult listed = Kubectl(kubeconfig_, {"get", "rolebindings", "-n", "team-a", "-o", "json"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::set<std::string> roles;
    const json list = json::parse(listed.out, nullptr, false);
    for (const json& b : list.is_object() ? list.value("items", json::array()) : json::array()) {
      for (const json& s : b.value("subjects", json::array())) {
        if (s.value("kind", "") == "ServiceAccount" && s.value("name", "") == username &&
            s.value("namespace", "") == "tessary-users") {
          roles.insert(b["roleRef"].value("name", ""));
        }
      }
    }
    return roles;
  }

  static std::set<std::string> RoleNames(int count) {
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) {
      names.insert("grant-" + std::to_string(i));
    }
    return names;
  }

  std::string UID(const std::string& username) const {
    auto account = GetObject("serviceaccounts", "tessary-users", username);
    return account ? (*account)["metadata"]["uid"].get<std::string>() : "";
  }

  // The Role grant-<i> in team-a: reading the ConfigMap cm-<i>, and nothing else.
  void CreateGrantRole(int i) {
    const std::string n = std::to_string(i);
    CreateObject("roles", {{"metadata", {{"name", "grant-" + n}, {"namespace", "team-a"}}},
                           {"rules",
                            {{{"apiGroups", {""}},
                              {"resources", {"configmaps"}},
                              {"resourceNames", {"cm-" + n}},
                              {"verbs", {"get"}}}}}});
  }
};

// A dozen and then thirty issuances at once for one account, each binding a
// Role of its own: every one succeeds, and afterwards each issued token reads
// what another's grant allows, and the bindings of both rounds are all there.
TEST_F(IssueRaceE2ETest, ParallelIssuancesWithDistinctGrantsAllSucceed) {
  int issued = 0;
  for (const int issuers : {12, 30}) {
    SCOPED_TRACE(std::to_string(issuers) + " issuers at once");
    const int first = issued;
    for (int i = first; i < first + issuers; ++i) {
      CreateGrantRole(i);
    }
    std::vector<ProcessResult> results(static_cast<std::size_t>(issuers));
    std::vector<std::thread> threads;
    for (int k = 0; k < issuers; ++k) {
      threads.emplace_back([&, k] {
        const std::string n = std::to_string(first + k);
        results[static_cast<std::size_t>(k)] =
            Tessary({"issue", "--username", "alice", "--access", "role", "--role", "grant-" + n,
                     "--role-namespace", "team-a", "--output", dir_ + "/alice-" + n + ".kubeconfig"},
                    dir_ + "/run-" + n);
      });
    }
    for (std::thread& t : threads) {
      t.join();
    }
    int failed = 0;
    for (int k = 0; k < issuers; ++k) {
      const ProcessResult& r = results[static_cast<std::size_t>(k)];
      if (r.status != 0) {
        ++failed;
        ADD_FAILURE() << "grant-" << first + k << " exited " << r.status << ": " << r.err;
      }
    }
    EXPECT_EQ(failed, 0);
    issued += issuers;

    // Every file of the round works and holds the grant of the next one.
    for (int k = 0; k < issuers; ++k) {
      const std::string next = std::to_string(first + (k + 1) % issuers);
      EXPECT_EQ(CanReadConfigMap(dir_ + "/alice-" + std::to_string(first + k) + ".kubeconfig", "cm-" + next),
                "yes")
          << "grant-" << next;
    }
    // Every binding made so far, the first round's included, is there.
    EXPECT_EQ(BoundRoles("alice"), RoleNames(issued));
    EXPECT_EQ(CanReadConfigMap(dir_ + "/alice-0.kubeconfig", "cm-" + std::to_string(issued)), "no");
  }
}

// zed is revoked while `tessary issue` creates it again: the issuance runs
// after the revocation deleted the account and before it lists the bindings
// to clean up. A real server cannot hold a request, so the revocation runs
// in this process and the issuance is started from the client's hook, just
// before that list is sent. The new account's binding stays, and its token
// works.
TEST_F(IssueRaceE2ETest, RevocationLeavesTheBindingOfAnAccountIssuedAgainMeanwhile) {
  const ProcessResult setup =
      Tessary({"issue", "--username", "zed", "--access", "none", "--output", dir_ + "/zed-old.kubeconfig"},
              dir_ + "/run-setup");
  ASSERT_EQ(setup.status, 0) << setup.err;
  const std::string oldUID = UID("zed");
  ASSERT_NE(oldUID, "");

  const std::string file = dir_ + "/zed-again.kubeconfig";
  bool accountDeleted = false;
  std::optional<ProcessResult> again;
  service::ConnectOptions options;
  options.env.lookup = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  options.client.before_request = [&](std::string_view method, std::string_view target) {
    const std::string_view path = target.substr(0, target.find('?'));
    if (method == "DELETE" && path == "/api/v1/namespaces/tessary-users/serviceaccounts/zed") {
      accountDeleted = true;
    } else if (accountDeleted && !again && method == "GET" && path.ends_with("rolebindings")) {
      again =
          Tessary({"issue", "--username", "zed", "--access", "cluster", "--role", "view", "--output", file},
                  dir_ + "/run-again");
    }
  };
  auto connected = service::Connect(kubeconfig_, "", options);
  ASSERT_TRUE(connected) << connected.error().Message();

  std::string deleted;
  std::vector<std::string> removed;
  std::vector<std::string> kept;
  const Error revoked =
      connected->RevokeAccount(Context::Background(), "tessary-users", "zed", "", deleted, &removed, &kept);
  ASSERT_TRUE(again.has_value()) << "the revocation never listed the bindings after deleting the account";
  ASSERT_EQ(again->status, 0) << again->err;
  ASSERT_FALSE(revoked) << revoked.Message();
  EXPECT_EQ(deleted, oldUID);

  const std::string newUID = UID("zed");
  ASSERT_NE(newUID, "");
  EXPECT_NE(newUID, oldUID);
  const std::string newBinding =
      service::BindingName({"tessary-users", "zed", newUID}, {"cluster", "", "ClusterRole", "view"});
  EXPECT_EQ(removed, std::vector<std::string>{});
  EXPECT_EQ(kept, std::vector<std::string>{"ClusterRoleBinding " + newBinding});
  EXPECT_TRUE(GetObject("clusterrolebindings", "", newBinding).has_value());

  // The new token reads what view gives, in any namespace.
  const ProcessResult read = Kubectl(file, {"get", "serviceaccounts", "-n", "team-b"});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(Kubectl(file, {"auth", "can-i", "list", "configmaps", "--all-namespaces"}).out, "yes\n");
}

}  // namespace
}  // namespace tessary
