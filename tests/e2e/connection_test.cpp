// The real binary reaches a cluster through the kubeconfig the test cluster
// wrote, by flag or by KUBECONFIG, and stops before any request when the
// requested context does not exist.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/cluster_test.h"
#include "support/process.h"
#include "testcluster/server.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using testsupport::ProcessResult;

// Passes arguments through in the order given, unlike a helper that inserts the kubeconfig flag,
// so tests can choose how the cluster is found.
class ConnectionE2ETest : public testsupport::ClusterTest {
 protected:
  // Runs tessary with exactly `env` as its environment (HOME always set to a
  // scratch directory), standard input closed.
  ProcessResult Tessary(const std::vector<std::string>& args,
                        std::map<std::string, std::string> env = {}) const {
    // emplace leaves an existing entry alone, so a caller may supply its own HOME or PATH. The map
    // is a copy, and the caller's stays unchanged.
    env.emplace("HOME", dir_ + "/home");
    env.emplace("PATH", "/usr/bin:/bin");
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env) {
      envStrings.push_back(name + "=" + value);
    }
    std::vector<std::string> argv = {TESSARY_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProcess(std::move(argv), std::move(envStrings), dir_);
  }

  // Requests the operator made, all of them answered.
  std::size_t OperatorRequests() const {
    // Checks each request while counting: a wrong user or an error status fails the running test,
    // but the count still includes it.
    std::size_t n = 0;
    for (const auto& r : Requests()) {
      EXPECT_EQ(r.user, "admin") << r.method << " " << r.path;
      EXPECT_LT(r.status, 400) << r.method << " " << r.path;
      ++n;
    }
    return n;
  }
};

TEST_F(ConnectionE2ETest, ListConnectsThroughTheWrittenKubeconfig) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
  };
  // The kubeconfig flag must work on either side of the command name, and lab must name the
  // context that the written file already selects.
  const Case cases[] = {
      {"flag", {"list", "--kubeconfig", kubeconfig_}, {}},
      {"root flag", {"--kubeconfig", kubeconfig_, "list"}, {}},
      {"KUBECONFIG", {"list"}, {{"KUBECONFIG", kubeconfig_}}},
      {"current context by name", {"list", "--context", "lab"}, {{"KUBECONFIG", kubeconfig_}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, requests from an earlier case could satisfy the minimum of one below.
    ClearRequests();
    const ProcessResult run = Tessary(c.args, c.env);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_GE(OperatorRequests(), 1u);
  }
}

TEST_F(ConnectionE2ETest, MissingContextFailsBeforeAnyRequest) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"list", "--kubeconfig", kubeconfig_, "--context", "missing"},
           {"revoke", "--kubeconfig", kubeconfig_, "--context", "missing", "--username", "alice"},
           {"access", "list", "--kubeconfig", kubeconfig_, "--context", "missing", "--username", "alice"}}) {
    // The third case is traced as access, its first word.
    SCOPED_TRACE(args[0]);
    const ProcessResult run = Tessary(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, StartsWith("Error: load operator kubeconfig: "));
    EXPECT_THAT(run.err, HasSubstr("\"missing\""));
  }
  // Nothing is cleared between the runs, so one request from any of the three commands would fail
  // this.
  EXPECT_EQ(CountRequests(), 0u);
}

// With neither the flag nor KUBECONFIG set, HOME decides where a default file is looked for. It
// points into the scratch directory, so the kubeconfig of whoever runs the test cannot be picked
// up.
TEST_F(ConnectionE2ETest, NoKubeconfigAnywhere) {
  const ProcessResult run = Tessary({"list"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, StartsWith("Error: load operator kubeconfig: "));
}

}  // namespace
}  // namespace tessary
