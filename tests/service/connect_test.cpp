/*
 * Tests how a connection is built from a kubeconfig, from several merged ones, or from a pod's
 * service-account files. Most tests write config files into a temporary directory, fill in the
 * test server's address and credentials, connect, and compare the resulting Service fields.
 * Connecting must not contact the cluster, so request counts and the exec marker are checked
 * before ExpectReachable sends the first request. That call then shows that the chosen CA and
 * credentials really work. Failure cases check which step the message names.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "connection_fixture.h"
#include "service/operator_info.h"

namespace tessary::service::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Replaces every "$NAME" of `text` by its value.
std::string FillTemplate(std::string text, const std::map<std::string, std::string>& values) {
  // Names are replaced in map order, so no name may be the start of another: with A and AB, "$AB"
  // would turn into A's value followed by "B".
  for (const auto& [name, value] : values) {
    const std::string key = "$" + name;
    // The search goes on behind the inserted value, so a value that contains its own key is not
    // expanded again and the loop ends.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

// Adds to the connection fixture the placeholders for the running server, whose URL, CA and token
// are known only at run time, and a probe for a finished Service.
class ConnectTest : public ConnectionTest {
 protected:
  std::string Fill(const std::string& text) const {
    return FillTemplate(text, {{"SERVER", server_->URL()},
                               {"CADATA", CAData()},
                               {"TOKEN", server_->AdminToken()},
                               {"DIR", dir_.path()}});
  }
  // Proves the Service reaches the cluster with working credentials and trust.
  void ExpectReachable(const Service& service) const {
    // This sends a request, so a test that expects none must check its count first.
    auto namespaces = service.client.Namespaces().List(ctx_);
    EXPECT_TRUE(namespaces) << namespaces.error().Message();
  }
};

TEST_F(ConnectTest, CurrentContextNamesTheConnectionAndContactsNothing) {
  auto service = ConnectTo(operatorKubeconfig_);
  ASSERT_TRUE(service) << service.error().Message();
  EXPECT_EQ(service->context, "lab");
  EXPECT_EQ(service->cluster_name, "lab");
  EXPECT_EQ(service->server, server_->URL());
  EXPECT_EQ(service->ca, server_->CAPEM());
  // ASSERT guards the dereference below, which is undefined on an empty optional.
  ASSERT_TRUE(service->operator_info.has_value());
  // The fields are context, cluster, user and the kinds of authentication. The last holds the word
  // "token", not the token itself.
  EXPECT_EQ(*service->operator_info, (OperatorInfo{"lab", "lab", "lab-user", {"token"}}));
  // Has to stand before ExpectReachable, which adds a request.
  EXPECT_EQ(server_->CountRequests(), 0u);
  ExpectReachable(*service);
}

// The requested context wins over the current one; its CA and token come from
// files named relative to the kubeconfig, not to the working directory.
TEST_F(ConnectTest, RequestedContextWithRelativeFiles) {
  // The files lie below conf/, beside the kubeconfig, so "certs/ca.pem" resolves just if the
  // kubeconfig's own directory is the base.
  dir_.Write("conf/certs/ca.pem", server_->CAPEM());
  dir_.Write("conf/secrets/token", server_->AdminToken());
  // Both contexts would reach the server, so a successful request does not show which was taken.
  // The context, cluster and user names do.
  const std::string path = dir_.Write("conf/kubeconfig", Fill(R"(apiVersion: v1
kind: Config
current-context: first
clusters:
- name: lab-inline
  cluster: {server: "$SERVER", certificate-authority-data: "$CADATA"}
- name: lab-file-ca
  cluster: {server: "$SERVER", certificate-authority: certs/ca.pem}
users:
- name: inline
  user: {token: "$TOKEN"}
- name: from-file
  user: {tokenFile: secrets/token}
contexts:
- name: first
  context: {cluster: lab-inline, user: inline}
- name: second
  context: {cluster: lab-file-ca, user: from-file, namespace: team-a}
)"));

  auto service = ConnectTo(path, "second");
  ASSERT_TRUE(service) << service.error().Message();
  EXPECT_EQ(service->context, "second");
  EXPECT_EQ(service->cluster_name, "lab-file-ca");
  EXPECT_EQ(service->ca, server_->CAPEM());
  ASSERT_TRUE(service->operator_info.has_value());
  // A token read from a file is reported as "token_file", distinct from the inline "token".
  EXPECT_EQ(*service->operator_info, (OperatorInfo{"second", "lab-file-ca", "from-file", {"token_file"}}));
  ExpectReachable(*service);
}

TEST_F(ConnectTest, NoCertificateAuthorityLeavesCAEmpty) {
  // Verification is switched off here, so the server stays reachable although no CA is given.
  const std::string path = dir_.Write("kubeconfig", Fill(R"(apiVersion: v1
kind: Config
current-context: lab
clusters:
- name: lab
  cluster: {server: "$SERVER", insecure-skip-tls-verify: true}
users:
- name: op
  user: {token: "$TOKEN"}
contexts:
- name: lab
  context: {cluster: lab, user: op}
)"));
  auto service = ConnectTo(path);
  ASSERT_TRUE(service) << service.error().Message();
  EXPECT_EQ(service->ca, "");
  ExpectReachable(*service);
}

TEST_F(ConnectTest, FailuresNameTheirStep) {
  // Holds just the user. Each row adds the current context, clusters and contexts it needs, with
  // one reference broken. The token "t" is never sent, as the count at the end shows.
  const std::string kHead = R"(apiVersion: v1
kind: Config
users:
- name: op
  user: {token: t}
)";
  // `prefix` is the step the error must start with, and `mentions` is the name or path that has to
  // appear somewhere in it.
  struct Case {
    std::string name;
    std::string kubeconfig;  // empty: no file at all
    std::string context;
    std::string prefix;
    std::string mentions;
  };
  const Case cases[] = {
      {"current context names no context",
       kHead + "current-context: gone\nclusters:\n- name: lab\n  cluster: {server: \"$SERVER\"}\n"
               "contexts:\n- name: lab\n  context: {cluster: lab, user: op}\n",
       "", "load operator kubeconfig: ", "\"gone\""},
      {"requested context missing",
       kHead + "current-context: lab\nclusters:\n- name: lab\n  cluster: {server: \"$SERVER\"}\n"
               "contexts:\n- name: lab\n  context: {cluster: lab, user: op}\n",
       "nope", "load operator kubeconfig: ", "\"nope\""},
      {"context's cluster missing",
       kHead + "current-context: lab\ncontexts:\n- name: lab\n  context: {cluster: gone, user: op}\n", "",
       "load operator kubeconfig: ", "\"gone\""},
      {"file missing", "", "", "load operator kubeconfig: ", "$DIR/kubeconfig"},
      {"malformed file", "clusters: [\n", "", "load operator kubeconfig: ", "$DIR/kubeconfig"},
      {"CA file unreadable",
       kHead + "current-context: lab\nclusters:\n- name: lab\n"
               "  cluster: {server: \"$SERVER\", certificate-authority: no-such-ca.pem}\n"
               "contexts:\n- name: lab\n  context: {cluster: lab, user: op}\n",
       "", "read cluster CA: ", "$DIR/no-such-ca.pem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.path() + "/kubeconfig";
    // The rows share one path, so the previous row's file has to go, or the "file missing" row
    // would find it. Removing a file that is not there is no error.
    std::filesystem::remove(path);
    if (!c.kubeconfig.empty()) {
      dir_.Write("kubeconfig", Fill(c.kubeconfig));
    }
    auto service = ConnectTo(path, c.context);
    ASSERT_FALSE(service);
    EXPECT_THAT(service.error().Message(), StartsWith(c.prefix));
    // The expected text is filled too, because "$DIR" stands for a directory known only at run
    // time.
    EXPECT_THAT(service.error().Message(), HasSubstr(Fill(c.mentions)));
  }
  // Every row must fail before the first request.
  EXPECT_EQ(server_->CountRequests(), 0u);
}

// A current context that names nothing stops Connect, but the chooser must
// still be able to list the contexts and show the dangling name.
TEST_F(ConnectTest, DanglingCurrentContextStillListsContexts) {
  const std::string path = dir_.Write("kubeconfig", Fill(R"(apiVersion: v1
kind: Config
current-context: gone
clusters:
- name: lab
  cluster: {server: "$SERVER"}
contexts:
- name: lab
  context: {cluster: lab}
)"));
  EXPECT_FALSE(ConnectTo(path));
  auto contexts = Contexts(path, options_.env);
  ASSERT_TRUE(contexts) << contexts.error().Message();
  // The context is listed even though it names no user.
  EXPECT_EQ(contexts->names, std::vector<std::string>{"lab"});
  EXPECT_EQ(contexts->current, "gone");
  // The empty context means the current one, "gone", so the description fails while the list above
  // succeeds.
  auto info = LoadOperatorInfo(path, "", options_.env);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().Message(), "operator context or cluster is unavailable");
}

// KUBECONFIG lists two files: for every entry the first file that names it
// wins, the current context comes from the first file that sets one, and
// each file's relative paths are taken from its own directory.
TEST_F(ConnectTest, MergedKubeconfigFiles) {
  // There is no two/ca.pem, so resolving the path against the wrong file's directory would fail to
  // read a CA.
  dir_.Write("one/ca.pem", server_->CAPEM());
  // Sets no current context, so "main" has to come from the second file.
  const std::string one = dir_.Write("one/config", Fill(R"(apiVersion: v1
kind: Config
clusters:
- name: lab
  cluster: {server: "$SERVER", certificate-authority: ca.pem}
users:
- name: operator
  user: {token: "$TOKEN"}
contexts:
- name: main
  context: {cluster: lab, user: operator}
)"));
  // The entries repeated here would each break the connection if they won: a different server
  // address, a wrong token and a cluster name that does not exist. Just the current context and
  // "extra" should come through.
  const std::string two = dir_.Write("two/config", R"(apiVersion: v1
kind: Config
current-context: main
clusters:
- name: lab
  cluster: {server: "https://127.0.0.1:1", certificate-authority: ca.pem}
users:
- name: operator
  user: {token: wrong}
contexts:
- name: main
  context: {cluster: elsewhere, user: operator}
- name: extra
  context: {cluster: lab, user: operator}
)");
  // The middle path does not exist and must be skipped without an error.
  options_.env = EnvOf({{"KUBECONFIG", one + ":" + dir_.path() + "/missing:" + two}});

  // An empty path leaves the choice of files to the environment.
  auto service = ConnectTo("");
  ASSERT_TRUE(service) << service.error().Message();
  EXPECT_EQ(service->context, "main");
  EXPECT_EQ(service->cluster_name, "lab");
  EXPECT_EQ(service->server, server_->URL());
  EXPECT_EQ(service->ca, server_->CAPEM());
  ExpectReachable(*service);

  auto contexts = Contexts("", options_.env);
  ASSERT_TRUE(contexts) << contexts.error().Message();
  // "main" is in both files but listed once, and the names come out sorted: the file has "main"
  // before "extra".
  EXPECT_EQ(contexts->names, (std::vector<std::string>{"extra", "main"}));
  EXPECT_EQ(contexts->current, "main");
}

// An exec plugin named relative to its kubeconfig supplies the token; it runs
// when the first request needs a credential, not while connecting.
TEST_F(ConnectTest, ExecPluginRunsOnFirstRequest) {
  // The script leaves a file named "ran" beside itself as proof that it was started. Fill replaces
  // just "$TOKEN"; "$0" and "$(dirname" are no known names and stay for the shell. Mode 0755 makes
  // it executable.
  const std::string script = dir_.Write("bin/token.sh", Fill(R"(#!/bin/sh
touch "$(dirname "$0")/ran"
echo '{"apiVersion":"client.authentication.k8s.io/v1","kind":"ExecCredential","status":{"token":"$TOKEN"}}'
)"),
                                        0755);
  const std::string path = dir_.Write("kubeconfig", Fill(R"(apiVersion: v1
kind: Config
current-context: lab
clusters:
- name: lab
  cluster: {server: "$SERVER", certificate-authority-data: "$CADATA"}
users:
- name: plugin
  user:
    exec:
      apiVersion: client.authentication.k8s.io/v1
      command: ./bin/token.sh
      interactiveMode: Never
contexts:
- name: lab
  context: {cluster: lab, user: plugin}
)"));
  const std::string marker = dir_.path() + "/bin/ran";

  auto service = ConnectTo(path);
  ASSERT_TRUE(service) << service.error().Message();
  ASSERT_TRUE(service->operator_info.has_value());
  EXPECT_EQ(service->operator_info->authentication, std::vector<std::string>{"exec"});
  // The order matters: the marker must be absent after connecting and present once ExpectReachable
  // has sent a request.
  EXPECT_FALSE(std::filesystem::exists(marker));
  ExpectReachable(*service);
  EXPECT_TRUE(std::filesystem::exists(marker));
}

// With no kubeconfig anywhere, a pod's service-account files are used; there
// is then no context, no cluster entry and no operator description.
TEST_F(ConnectTest, InClusterFallback) {
  const std::string sa = "root/var/run/secrets/kubernetes.io/serviceaccount/";
  dir_.Write(sa + "token", server_->AdminToken());
  dir_.Write(sa + "ca.crt", server_->CAPEM());
  // The home directory exists but is empty, so the default kubeconfig location yields nothing.
  std::filesystem::create_directories(dir_.path() + "/home");
  const std::map<std::string, std::string> pod = {
      {"KUBERNETES_SERVICE_HOST", "127.0.0.1"},
      {"KUBERNETES_SERVICE_PORT", std::to_string(server_->Port())},
      {"HOME", dir_.path() + "/home"}};
  // The second argument is the directory under which the pod's files were written above, so the
  // test does not depend on the machine's own /var/run.
  options_.env = EnvOf(pod, dir_.path() + "/root");

  auto service = ConnectTo("");
  ASSERT_TRUE(service) << service.error().Message();
  EXPECT_EQ(service->server, server_->URL());
  EXPECT_EQ(service->ca, server_->CAPEM());
  EXPECT_EQ(service->context, "");
  EXPECT_EQ(service->cluster_name, "");
  // The description is built from kubeconfig entries, and here there are none.
  EXPECT_FALSE(service->operator_info.has_value());
  ExpectReachable(*service);

  // A context asked for by name is never answered by the pod's identity.
  auto named = ConnectTo("", "lab");
  ASSERT_FALSE(named);
  EXPECT_THAT(named.error().Message(), StartsWith("load operator kubeconfig: "));

  // Without the service host and port variables there is no pod to fall back to, so the error is
  // again that of the kubeconfig step.
  options_.env = EnvOf({{"HOME", dir_.path() + "/home"}});
  auto nowhere = ConnectTo("");
  ASSERT_FALSE(nowhere);
  EXPECT_THAT(nowhere.error().Message(), StartsWith("load operator kubeconfig: "));
}

}  // namespace
}  // namespace tessary::service::testing
