/*
 * Checks what is read from a kubeconfig to describe the operator: the chosen context with its
 * cluster, user and authentication methods, and the list of contexts. Each test writes a small
 * config to a temporary directory and loads it with an explicit environment, so the machine's own
 * settings play no part. Loader failures are compared with what the loader itself reports.
 */
#include "service/operator_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection_fixture.h"
#include "kube/loading_rules.h"

namespace tessary::service::testing {
namespace {

// "-----BEGIN" in base64: the loader decodes data fields, nothing more.
constexpr const char* kPEMData = "LS0tLS1CRUdJTg==";

// The argument is appended as it is beneath "user:", so it must bring its own four-space
// indentation and final newline. The current context always leads to user "u", which lets the
// tests load with an empty context name.
std::string KubeconfigWithUser(const std::string& user) {
  return std::string(R"(apiVersion: v1
kind: Config
current-context: c
clusters:
- name: k
  cluster: {server: "https://k.example:6443"}
contexts:
- name: c
  context: {cluster: k, user: u}
users:
- name: u
  user:
)") + user;
}

TEST(AuthenticationMethodsTest, ReportedInFixedOrder) {
  struct Case {
    std::string name;
    std::string user;  // the user entry's fields, indented under "user:"
    std::vector<std::string> want;
  };
  // A std::string, so that the literals in the table can be joined to it with +.
  const std::string data = kPEMData;
  // The result order is fixed and does not follow the file: in the last row exec is written last
  // but reported third. Half a setting is enough to count, as with a client key alone or a
  // password alone. A token and a token file together are reported once, as "token_file".
  const Case cases[] = {
      {"nothing configured", "    {}\n", {"none"}},
      {"token", "    token: t\n", {"token"}},
      {"token file wins over token", "    token: t\n    tokenFile: /t\n", {"token_file"}},
      {"client certificate file",
       "    client-certificate: /c.pem\n    client-key: /k.pem\n",
       {"certificate"}},
      {"client key data alone", "    client-key-data: " + data + "\n", {"certificate"}},
      {"certificate then exec",
       "    client-certificate-data: " + data + "\n    client-key-data: " + data +
           "\n    exec: {apiVersion: client.authentication.k8s.io/v1, command: get-token}\n",
       {"certificate", "exec"}},
      {"auth provider",
       "    auth-provider: {name: oidc, config: {idp-issuer-url: https://i}}\n",
       {"provider"}},
      {"user name only", "    username: ops\n", {"basic"}},
      {"password only", "    password: secret\n", {"basic"}},
      {"every method",
       "    client-certificate: /c.pem\n    token: t\n    username: ops\n    password: p\n"
       "    auth-provider: {name: oidc}\n"
       "    exec: {apiVersion: client.authentication.k8s.io/v1, command: get-token}\n",
       {"certificate", "token", "exec", "provider", "basic"}},
  };
  // Declared outside the loop so the directory outlives every load; each case writes its config
  // under the same name.
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("config", KubeconfigWithUser(c.user));
    // The empty context selects current-context, and the empty environment keeps variables such as
    // KUBECONFIG from changing which file is read.
    auto info = LoadOperatorInfo(path, "", EnvOf({}));
    ASSERT_TRUE(info) << info.error().Message();
    EXPECT_EQ(info->authentication, c.want);
    EXPECT_EQ(info->user_name, "u");
  }
}

TEST(LoadOperatorInfoTest, ContextResolution) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("config", R"(apiVersion: v1
kind: Config
current-context: main
clusters:
- name: prod
  cluster: {server: "https://prod.example:6443"}
users:
- name: alice
  user: {token: t}
contexts:
- name: main
  context: {cluster: prod, user: alice}
- name: no-user
  context: {cluster: prod}
- name: ghost-user
  context: {cluster: prod, user: ghost}
- name: no-cluster
  context: {cluster: missing, user: alice}
)");
  struct Case {
    std::string context;
    std::optional<OperatorInfo> want;  // nothing: unavailable
  };
  // A missing user does not make the operator unavailable: "ghost-user" keeps the name "ghost" and
  // reports "none", and "no-user" has an empty name. A missing cluster entry or context does, and
  // both give the same message.
  const Case cases[] = {
      {"", OperatorInfo{"main", "prod", "alice", {"token"}}},
      {"main", OperatorInfo{"main", "prod", "alice", {"token"}}},
      {"no-user", OperatorInfo{"no-user", "prod", "", {"none"}}},
      {"ghost-user", OperatorInfo{"ghost-user", "prod", "ghost", {"none"}}},
      {"no-cluster", std::nullopt},
      {"absent", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    auto info = LoadOperatorInfo(path, c.context, EnvOf({}));
    if (c.want) {
      ASSERT_TRUE(info) << info.error().Message();
      EXPECT_EQ(*info, *c.want);
    } else {
      ASSERT_FALSE(info);
      EXPECT_EQ(info.error().Message(), "operator context or cluster is unavailable");
    }
  }

  // No current context and none requested: nothing to describe.
  const std::string bare = dir.Write("bare", "apiVersion: v1\nkind: Config\n");
  // The file loads without error, so this failure comes from having no context to resolve, not
  // from the loader.
  auto info = LoadOperatorInfo(bare, "", EnvOf({}));
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().Message(), "operator context or cluster is unavailable");
}

TEST(ContextsTest, AscendingByteOrderAndCurrentAsWritten) {
  testsupport::TempDir dir;
  // Bytes decide the order, not language rules: 'B' (0x42) comes before 'a' (0x61), '-' (0x2D)
  // before '_' (0x5F), and the non-ASCII name last because its UTF-8 bytes are above 0x7F.
  const std::string path = dir.Write("config", R"(apiVersion: v1
kind: Config
current-context: gone
contexts:
- {name: b, context: {cluster: x}}
- {name: "日本", context: {cluster: x}}
- {name: a_1, context: {cluster: x}}
- {name: B, context: {cluster: x}}
- {name: a-1, context: {cluster: x}}
- {name: a, context: {cluster: x}}
)");
  auto contexts = Contexts(path, EnvOf({}));
  ASSERT_TRUE(contexts) << contexts.error().Message();
  EXPECT_EQ(contexts->names, (std::vector<std::string>{"B", "a", "a-1", "a_1", "b", "日本"}));
  // The file names a current context that it does not define; the value is returned unchanged and
  // is not added to the names.
  EXPECT_EQ(contexts->current, "gone");
}

TEST(ContextsTest, LoaderErrorsAsTheyAre) {
  testsupport::TempDir dir;
  const std::string missing = dir.path() + "/missing";
  // The opening brace is never closed, so this file exists but cannot be parsed, unlike the
  // missing one.
  const std::string malformed = dir.Write("malformed", "contexts: {\n");
  for (const std::string& path : {missing, malformed}) {
    SCOPED_TRACE(path);
    const kube::Environment env = EnvOf({});
    // Loading directly gives the reference message, so the test follows the loader's wording and
    // fails only if Contexts or LoadOperatorInfo changes it.
    auto loaded = kube::LoadRawConfig(kube::LoadingRules{path, env});
    ASSERT_FALSE(loaded);
    auto contexts = Contexts(path, env);
    ASSERT_FALSE(contexts);
    EXPECT_EQ(contexts.error().Message(), loaded.error().Message());
    auto info = LoadOperatorInfo(path, "", env);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().Message(), loaded.error().Message());
  }
}

// No kubeconfig anywhere is an empty list, not an error.
TEST(ContextsTest, NoKubeconfigAtAll) {
  testsupport::TempDir dir;
  // No path is given and HOME is an empty directory, so the default location has no file. A path
  // given explicitly is different: when it is missing, the previous test expects an error.
  auto contexts = Contexts("", EnvOf({{"HOME", dir.path()}}));
  ASSERT_TRUE(contexts) << contexts.error().Message();
  EXPECT_TRUE(contexts->names.empty());
  EXPECT_EQ(contexts->current, "");
}

}  // namespace
}  // namespace tessary::service::testing
