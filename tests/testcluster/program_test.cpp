// The tessary-testcluster program as scripts start it.
#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "cluster_fixture.h"
#include "support/files.h"
#include "support/process.h"

namespace tessary::testcluster {
namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// The first line of the log that starts with `prefix`, waiting up to `timeout`
// for the program to write it.
std::string AwaitLine(const std::string& log, const std::string& prefix, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    std::istringstream lines(ReadFile(log));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(prefix, 0) == 0 && !lines.eof()) {
        return line;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // An empty result stands for the timeout; callers notice because it cannot start with the prefix
  // they asked for.
  return "";
}

TEST(ProgramTest, PrintsItsURLWritesTheKubeconfigAndStopsOnSIGTERM) {
  const std::string binary = TESSARY_TESTCLUSTER_BINARY;
  // The program is a separate build target, so a missing binary skips the test instead of failing
  // it.
  if (access(binary.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "build the tessary-testcluster target first";
  }
  TempDir dir;
  const std::string kubeconfig = dir / "kubeconfig";
  const pid_t pid = testsupport::StartProcess(
      {binary, "--kubeconfig", kubeconfig, "--seed", "--token-max-seconds", "3600"}, {}, dir / "log");
  ASSERT_GT(pid, 0);
  const std::string url = AwaitLine(dir / "log", "https://", std::chrono::seconds(20));
  ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url << ReadFile(dir / "log");

  struct stat st {};
  ASSERT_EQ(stat(kubeconfig.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode. The file holds a bearer token, hence access
  // for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string config = ReadFile(kubeconfig);
  EXPECT_NE(config.find("server: \"" + url + "\""), std::string::npos) << config;
  EXPECT_NE(config.find("certificate-authority-data: "), std::string::npos);
  EXPECT_NE(config.find("current-context: \"testcluster\""), std::string::npos);

  // The token of the kubeconfig works against the URL, and --seed created the demo objects.
  const std::size_t at = config.find("token: \"") + 8;
  // The 8 is the length of `token: "`, so `at` is the first character of the token, and the value
  // runs up to the next quote.
  const std::string token = config.substr(at, config.find('"', at) - at);
  httplib::Client client(url);
  // This client is not given the CA from the kubeconfig, so verifying the server certificate would
  // fail.
  client.enable_server_certificate_verification(false);
  httplib::Headers auth = {{"Authorization", "Bearer " + token}};
  auto res = client.Get("/apis/rbac.authorization.k8s.io/v1/namespaces/team-a/roles/reader", auth);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;

  EXPECT_EQ(testsupport::StopProcess(pid), 0);
}

TEST(ProgramTest, RejectsBadFlags) {
  const std::string binary = TESSARY_TESTCLUSTER_BINARY;
  if (access(binary.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "build the tessary-testcluster target first";
  }
  TempDir dir;
  // The first element spells out its type because the loop deduces the list type from it; the bare
  // braces after it then convert to the same vector.
  for (const std::vector<std::string>& args : {std::vector<std::string>{binary, "--port", "http"},
                                               {binary, "--token-max-seconds", "60"},
                                               {binary, "--bogus"}}) {
    const testsupport::ProcessResult run = testsupport::RunProcess(args, {}, dir.path());
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_NE(run.err.find("tessary-testcluster: "), std::string::npos);
  }
}

}  // namespace
}  // namespace tessary::testcluster
