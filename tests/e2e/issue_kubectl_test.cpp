// A credential issued by the real binary, used by kubectl: it authenticates,
// gets exactly the access its grant gives, and stops working once the
// account is revoked.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/cluster_test.h"
#include "support/files.h"
#include "support/process.h"
#include "support/token_guard.h"
#include "testcluster/seed.h"
#include "testcluster/server.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using testsupport::kKubectl;

using Process = testsupport::ProcessResult;

class IssueKubectlTest : public testsupport::ClusterTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kKubectl)) {
      GTEST_SKIP() << "kubectl is not installed";
    }
    ClusterTest::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    for (const char* sub : {"/kubectl-home", "/kubectl-cache"}) {
      fs::create_directories(dir_ + sub);
    }
    SeedCluster();
  }

  // Runs `argv` with exactly `env` as its environment, capturing both streams.
  Process Exec(std::vector<std::string> argv, std::vector<std::string> env) const {
    return testsupport::RunProcess(std::move(argv), std::move(env), dir_);
  }

  Process Tessary(const std::string& command, std::vector<std::string> args) const {
    args.insert(args.begin(), {TESSARY_BINARY, command, "--kubeconfig", kubeconfig_});
    return Exec(args, {"HOME=" + dir_ + "/home", "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TZ=UTC"});
  }

  // kubectl with the issued file alone: its own empty home and cache, no
  // KUBECONFIG, nothing of the developer's.
  Process Kubectl(const std::string& kubeconfig, std::vector<std::string> args) const {
    args.insert(args.begin(), {kKubectl, "--kubeconfig", kubeconfig, "--request-timeout=20s"});
    return Exec(args, {"HOME=" + dir_ + "/kubectl-home", "KUBECACHEDIR=" + dir_ + "/kubectl-cache",
                       "PATH=/usr/bin:/bin"});
  }
};

TEST_F(IssueKubectlTest, KubectlGetsExactlyTheGrantedAccessUntilRevoked) {
  // No --output: the file goes to the home directory under the "cluster" name.
  Process issued = Tessary("issue", {"--username", "alice", "--access", "namespace", "--role", "view",
                                     "--role-namespace", "team-a"});
  ASSERT_EQ(issued.status, 0) << issued.err;
  EXPECT_EQ(issued.err, "") << "a view grant in one namespace warns of nothing";
  const std::string file = dir_ + "/home/alice.cluster.kubeconfig";
  EXPECT_THAT(issued.out,
              HasSubstr("Wrote " + file + "\nIdentity: system:serviceaccount:tessary-users:alice\n"));
  EXPECT_THAT(issued.out, HasSubstr("\nRevoke: tessary revoke --kubeconfig '" + kubeconfig_ +
                                    "' --context 'lab' --namespace 'tessary-users' --username 'alice'\n"));
  EXPECT_THAT(issued.out, HasSubstr("\nKubeconfig user alias: alice-token-"));
  EXPECT_THAT(issued.out, HasSubstr("\nAudit credential ID: JTI="));
  EXPECT_THAT(issued.out, HasSubstr("Operations (cluster and local files):\nCluster operations\n"
                                    "CREATED  Namespace  \u2014/tessary-users\n"
                                    "CREATED  ServiceAccount  tessary-users/alice\n"
                                    "CREATED  RoleBinding  team-a/tessary-alice-"));
  EXPECT_THAT(issued.out,
              HasSubstr("Credential issuance\nIssued via TokenRequest API (tessary-users/alice/token); "
                        "no persistent Token object is created.\nLocal file operations\n"
                        "CREATED  kubeconfig  " +
                        file +
                        "\n  Reserved a new output file; issuance is not complete yet.\n"
                        "UPDATED  kubeconfig  " +
                        file + "\n  Wrote and synced the credential kubeconfig.\n"));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // The role decides, not the operator's identity.
  Process allowed = Kubectl(file, {"get", "serviceaccounts", "-n", "team-a"});
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  Process forbidden = Kubectl(file, {"get", "serviceaccounts", "-n", "team-b"});
  EXPECT_NE(forbidden.status, 0);
  EXPECT_THAT(forbidden.err, HasSubstr("Forbidden")) << forbidden.err;
  Process noWrites = Kubectl(file, {"create", "serviceaccount", "intruder", "-n", "team-a"});
  EXPECT_NE(noWrites.status, 0);
  EXPECT_THAT(noWrites.err, HasSubstr("forbidden")) << noWrites.err;
  // The context namespace is the granted one, so a bare get works too.
  Process inContext = Kubectl(file, {"get", "serviceaccounts"});
  EXPECT_EQ(inContext.status, 0) << inContext.err;

  // The same path again: refused before anything is made; the file stays intact.
  const std::string before = testsupport::ReadFile(file);
  Process again = Tessary("issue", {"--username", "alice", "--access", "none", "--output", file});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "Error: create output (choose a new path): open " + file +
                           ": File exists (cluster resources may remain; use tessary list to inspect)\n");
  EXPECT_EQ(testsupport::ReadFile(file), before);

  // Revoking the account invalidates the token.
  Process revoked = Tessary("revoke", {"--username", "alice"});
  ASSERT_EQ(revoked.status, 0) << revoked.err;
  EXPECT_THAT(revoked.out, ::testing::StartsWith("Deleted account tessary-users/alice (UID "));
  // A real API server caches a token's successful authentication for up to
  // ten seconds, so the refusal may take that long to arrive there.
  Process refused = Kubectl(file, {"get", "serviceaccounts", "-n", "team-a"});
  for (int i = 0; External() && i < 30 && refused.err.find("Unauthorized") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    refused = Kubectl(file, {"get", "serviceaccounts", "-n", "team-a"});
  }
  EXPECT_NE(refused.status, 0);
  EXPECT_THAT(refused.err, HasSubstr("Unauthorized")) << refused.err;

  // The token was in the file only: not in what tessary printed, issuing,
  // refusing the path or revoking, nor in the cluster's log of requests
  // (kubectl's among them).
  EXPECT_TRUE(testsupport::TokenOnlyInFile(file, {{"issue's standard output", issued.out},
                                                  {"issue's standard error", issued.err},
                                                  {"the refused issue's output", again.out + again.err},
                                                  {"revoke's output", revoked.out + revoked.err},
                                                  {"the request log", RequestLogText()}}));
}

TEST_F(IssueKubectlTest, WarnsBeforeIssuingAndReportsAFailureOnStandardError) {
  if (External()) {
    GTEST_SKIP() << "needs the test cluster's fault injection";
  }
  // Warnings come first and in order; the failure's report follows them.
  testcluster::FaultRule refuse;
  refuse.method = "POST";
  refuse.path = "/api/v1/namespaces/tessary-users/serviceaccounts/root/token";
  refuse.status = 503;
  server_->AddFault(refuse);
  const std::string file = dir_ + "/root.kubeconfig";
  Process r = Tessary("issue", {"--username", "root", "--insecure-skip-tls-verify", "--output", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, ::testing::StartsWith("Warning: cluster-admin grants full control of the cluster.\n"
                                           "Warning: generated kubeconfig will not verify server identity.\n"
                                           "Operations (cluster and local files):\nCluster operations\n"));
  EXPECT_THAT(r.err, HasSubstr("Local file operations\nCREATED  kubeconfig  " + file +
                               "\n  Reserved a new output file; issuance is not complete yet.\n"
                               "DELETED  kubeconfig  " +
                               file +
                               "\n  Cleanup of incomplete output file.\n"
                               "Error: TokenRequest failed: "));
  EXPECT_THAT(r.err, HasSubstr(" (cluster resources may remain; use tessary list to inspect)\n"));
  EXPECT_FALSE(fs::exists(file));
}

// A failure after the token exists names its cause, never the token: the
// recording is refused, the file removed, and the token, which only the
// cluster still knows, is nowhere in what tessary printed.
TEST_F(IssueKubectlTest, FailureAfterTheTokenKeepsItOutOfEveryText) {
  if (External()) {
    GTEST_SKIP() << "needs the test cluster's fault injection and its list of minted tokens";
  }
  testcluster::FaultRule refuse;
  refuse.method = "PUT";
  refuse.path = "/api/v1/namespaces/tessary-users/serviceaccounts/rita";
  refuse.status = 500;
  server_->AddFault(refuse);
  const std::string file = dir_ + "/rita.kubeconfig";
  Process r = Tessary("issue", {"--username", "rita", "--access", "none", "--output", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Error: record credential: "));
  EXPECT_FALSE(fs::exists(file));
  const std::vector<std::string> tokens = server_->IssuedTokens();
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_TRUE(testsupport::TokenNowhereElse(
      tokens[0],
      {{"standard output", r.out}, {"standard error", r.err}, {"the request log", RequestLogText()}}));
}

}  // namespace
}  // namespace tessary
