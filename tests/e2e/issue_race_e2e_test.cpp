// Issuances that race each other, through the real binary, on the test
// cluster and, through scripts/realcluster.sh, a real API server. What each
// account ends up allowed to do is asked of kubectl with the issued files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace tessary
