/*
 * Checks how a kubeconfig context is turned into a RestConfig, and which message a context that
 * cannot be used gives. The fixture writes one kubeconfig to a temporary folder and loads it, and
 * the tests pass the result to ClientConfigFor with a context name, or with an empty one to use
 * current-context. No server is contacted; the tests look at the resulting fields or the error
 * text.
 */
#include <gtest/gtest.h>

#include "kube/loading_rules.h"
#include "kube/rest_config.h"
#include "support/files.h"

namespace tessary::kube {
namespace {

using testsupport::TempDir;

// Good and broken entries share one file, which must still load as a whole: a broken entry is
// reported when its context is chosen, not before. A test names its case by context, so a new case
// needs an entry under contexts as well as its cluster or user.
constexpr const char* kConfig = R"(
current-context: dev
clusters:
- name: dev
  cluster:
    server: https://dev.example:6443
    certificate-authority-data: Y2EtYnl0ZXM=
    tls-server-name: api.dev
    proxy-url: socks5://proxy:1080
- name: file-ca
  cluster: {server: https://file.example, certificate-authority: ca.pem}
- name: noscheme
  cluster: {server: "10.0.0.1:6443", insecure-skip-tls-verify: true}
- name: plainhost
  cluster: {server: "10.0.0.2:8080"}
- name: noserver
  cluster: {certificate-authority-data: Y2E=}
users:
- name: dev
  user: {client-certificate-data: Y2VydA==, client-key-data: a2V5, token: tok, as: jane, as-groups: [a, b]}
- name: filetoken
  user: {token: tok, tokenFile: tokfile}
- name: exec
  user:
    exec: {command: plugin, apiVersion: client.authentication.k8s.io/v1, interactiveMode: Never}
- name: exec-and-token
  user:
    token: tok
    exec: {command: plugin, apiVersion: client.authentication.k8s.io/v1, interactiveMode: Never}
- name: gcp
  user: {auth-provider: {name: gcp, config: {access-token: s3cr3t}}}
- name: both
  user: {token: s3cr3t, username: u, password: s3cr3t-pw}
- name: certonly
  user: {client-certificate: c.pem}
contexts:
- {name: dev, context: {cluster: dev, user: dev}}
- {name: file-ca, context: {cluster: file-ca, user: filetoken}}
- {name: noscheme, context: {cluster: noscheme}}
- {name: plainhost, context: {cluster: plainhost}}
- {name: exec, context: {cluster: dev, user: exec}}
- {name: exec-and-token, context: {cluster: dev, user: exec-and-token}}
- {name: gcp, context: {cluster: dev, user: gcp}}
- {name: both, context: {cluster: dev, user: both}}
- {name: certonly, context: {cluster: dev, user: certonly}}
- {name: nocluster, context: {cluster: gone, user: dev}}
- {name: nouser, context: {cluster: dev, user: gone}}
- {name: noserver, context: {cluster: noserver}}
)";

class ClientConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file sits in a subfolder so that paths resolved against the kubeconfig's own folder
    // differ from paths resolved against the temporary root.
    path_ = dir_.Write("kube/config", kConfig);
    auto raw = LoadKubeconfigFile(path_);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on an empty
    // raw_.
    ASSERT_TRUE(raw) << raw.error().Message();
    raw_ = *raw;
  }
  TempDir dir_;
  std::string path_;
  RawConfig raw_;
};

TEST_F(ClientConfigTest, ResolvesCurrentContext) {
  auto config = ClientConfigFor(raw_, "");
  ASSERT_TRUE(config) << config.error().Message();
  EXPECT_EQ(config->host, "https://dev.example:6443");
  // The fields ending in -data hold base64 in the file and plain bytes in the result.
  EXPECT_EQ(config->ca_data, "ca-bytes");
  EXPECT_EQ(config->tls_server_name, "api.dev");
  EXPECT_EQ(config->proxy_url, "socks5://proxy:1080");
  EXPECT_EQ(config->cert_data, "cert");
  EXPECT_EQ(config->key_data, "key");
  // This user has a client certificate and a token. The two may go together, unlike the token and
  // password of the user "both".
  EXPECT_EQ(config->bearer_token, "tok");
  EXPECT_EQ(config->impersonate, "jane");
  EXPECT_EQ(config->impersonate_groups, (std::vector<std::string>{"a", "b"}));
  // The kubeconfig sets no timeout, so this is the default.
  EXPECT_EQ(config->timeout, std::chrono::seconds(30));
}

TEST_F(ClientConfigTest, ResolvesOverrides) {
  auto file_ca = ClientConfigFor(raw_, "file-ca");
  ASSERT_TRUE(file_ca) << file_ca.error().Message();
  // The relative ca.pem has become an absolute path under kube/, so it no longer depends on the
  // working directory.
  EXPECT_EQ(file_ca->ca_file, dir_.path() + "/kube/ca.pem");
  EXPECT_EQ(file_ca->ca_data, "");
  EXPECT_EQ(file_ca->bearer_token_file, dir_.path() + "/kube/tokfile");

  // A server without a scheme gets https when TLS settings exist, http otherwise.
  auto noscheme = ClientConfigFor(raw_, "noscheme");
  ASSERT_TRUE(noscheme) << noscheme.error().Message();
  EXPECT_EQ(noscheme->host, "https://10.0.0.1:6443");
  EXPECT_TRUE(noscheme->insecure);
  auto plain = ClientConfigFor(raw_, "plainhost");
  ASSERT_TRUE(plain) << plain.error().Message();
  EXPECT_EQ(plain->host, "http://10.0.0.2:8080");

  auto exec = ClientConfigFor(raw_, "exec");
  ASSERT_TRUE(exec) << exec.error().Message();
  ASSERT_TRUE(exec->exec.has_value());
  EXPECT_EQ(exec->exec->command, "plugin");

  // A token wins over an exec plugin, as in the standard client.
  auto token = ClientConfigFor(raw_, "exec-and-token");
  ASSERT_TRUE(token) << token.error().Message();
  EXPECT_FALSE(token->exec.has_value());
  EXPECT_EQ(token->bearer_token, "tok");
}

TEST_F(ClientConfigTest, RefusesUnusableContextsNamingTheEntry) {
  struct Case {
    std::string context;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"missing", "context \"missing\" does not exist in " + path_},
      {"nocluster",
       "context \"nocluster\" (in " + path_ + ") names cluster \"gone\", which does not exist in " + path_},
      {"nouser",
       "context \"nouser\" (in " + path_ + ") names user \"gone\", which does not exist in " + path_},
      {"noserver", "cluster \"noserver\" (in " + path_ + ") has no server"},
      {"gcp", "user \"gcp\" (in " + path_ +
                  "): auth-provider \"gcp\" is not supported; configure an exec credential plugin instead"},
      {"both", "user \"both\" (in " + path_ +
                   "): more than one authentication method (token and basic); only one is allowed"},
      {"certonly", "user \"certonly\" (in " + path_ +
                       "): a client certificate needs a client key and the other way round"},
  };
  for (const Case& c : cases) {
    auto config = ClientConfigFor(raw_, c.context);
    ASSERT_FALSE(config) << c.context;
    EXPECT_EQ(config.error().Message(), c.want);
    // The same marker is in the token, the password and the access token of the entries refused
    // here, so one search shows that no message repeats a secret.
    EXPECT_EQ(config.error().Message().find("s3cr3t"), std::string::npos);
  }
}

TEST_F(ClientConfigTest, NoCurrentContextAndEmptyConfig) {
  RawConfig no_current = raw_;
  // Just the name is cleared. The copy still knows which file it came from, so the message can
  // give the path.
  no_current.current_context.clear();
  auto config = ClientConfigFor(no_current, "");
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error().Message(), "no context chosen: " + path_ + " sets no current-context");

  auto empty = ClientConfigFor(RawConfig{}, "");
  ASSERT_FALSE(empty);
  // An empty config has an error of its own kind, so a caller can tell "nothing is configured"
  // from a broken kubeconfig without comparing text.
  EXPECT_TRUE(empty.error().Is(EmptyConfigError()));
  // Asking for a context of an empty config names the context instead.
  auto named = ClientConfigFor(RawConfig{}, "dev");
  ASSERT_FALSE(named);
  EXPECT_FALSE(named.error().Is(EmptyConfigError()));
  // This config was not loaded from a file, so the message says "the kubeconfig" where it would
  // otherwise give a path.
  EXPECT_EQ(named.error().Message(), "context \"dev\" does not exist in the kubeconfig");
}

}  // namespace
}  // namespace tessary::kube
