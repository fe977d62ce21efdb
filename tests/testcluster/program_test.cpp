// The tessary-testcluster program as scripts start it.
#include <sys/stat.h>

#include "cluster_fixture.h"
#include "process.h"

namespace tessary::testcluster {
namespace {

TEST(ProgramTest, PrintsItsURLWritesTheKubeconfigAndStopsOnSIGTERM) {
  const std::string binary = TESSARY_TESTCLUSTER_BINARY;
  if (access(binary.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "build the tessary-testcluster target first";
  }
  TempDir dir;
  const std::string kubeconfig = dir / "kubeconfig";
  Child child({binary, "--kubeconfig", kubeconfig, "--seed", "--token-max-seconds", "3600"}, {},
              dir / "stderr");
  ASSERT_TRUE(child.started());
  const std::string url = child.ReadLine(std::chrono::seconds(20));
  ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url << ReadFile(dir / "stderr");

  struct stat st {};
  ASSERT_EQ(stat(kubeconfig.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string config = ReadFile(kubeconfig);
  EXPECT_NE(config.find("server: \"" + url + "\""), std::string::npos) << config;
  EXPECT_NE(config.find("certificate-authority-data: "), std::string::npos);
  EXPECT_NE(config.find("current-context: \"testcluster\""), std::string::npos);

  // The token of the kubeconfig works against the URL, and --seed created the demo objects.
  const std::size_t at = config.find("token: \"") + 8;
  const std::string token = config.substr(at, config.find('"', at) - at);
  httplib::Client client(url);
  client.enable_server_certificate_verification(false);
  httplib::Headers auth = {{"Authorization", "Bearer " + token}};
  auto res = client.Get("/apis/rbac.authorization.k8s.io/v1/namespaces/team-a/roles/reader", auth);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;

  kill(child.pid(), SIGTERM);
  EXPECT_EQ(child.Wait(std::chrono::seconds(10)), 0);
}

TEST(ProgramTest, RejectsBadFlags) {
  const std::string binary = TESSARY_TESTCLUSTER_BINARY;
  if (access(binary.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "build the tessary-testcluster target first";
  }
  TempDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{binary, "--port", "http"},
                                               {binary, "--token-max-seconds", "60"},
                                               {binary, "--bogus"}}) {
    Child child(args, {}, dir / "stderr");
    EXPECT_EQ(child.Wait(std::chrono::seconds(10)), 2) << args.back();
    EXPECT_NE(ReadFile(dir / "stderr").find("tessary-testcluster: "), std::string::npos);
  }
}

}  // namespace
}  // namespace tessary::testcluster
