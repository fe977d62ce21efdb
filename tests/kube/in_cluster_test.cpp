/*
 * Checks how DeferredLoad chooses between a kubeconfig and the pod's service account, and what it
 * reports when neither is there. Rules() swaps the environment for a map and the file system root
 * for a temporary directory, so the outcome does not depend on the machine running the tests.
 * MountServiceAccount() then adds the files a pod would see under that root.
 */
#include "kube/in_cluster.h"

#include <gtest/gtest.h>

#include <map>

#include "support/files.h"

namespace tessary::kube {
namespace {

using testsupport::TempDir;

// The lookup owns its copy of the map, so it stays valid after this function returns. A name not
// in the map counts as unset.
LoadingRules Rules(const TempDir& root, std::map<std::string, std::string> vars) {
  LoadingRules rules;
  rules.env.lookup = [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  rules.env.root = root.path();
  return rules;
}

// The certificate text is not real PEM, so the fallback test passes only while loading records the
// path without parsing the content.
void MountServiceAccount(const TempDir& root) {
  root.Write("var/run/secrets/kubernetes.io/serviceaccount/token", "pod-token\n");
  root.Write("var/run/secrets/kubernetes.io/serviceaccount/ca.crt", "pod-ca");
}

TEST(DeferredLoadTest, FallsBackToInClusterWithoutAnyKubeconfig) {
  TempDir root;
  MountServiceAccount(root);
  struct Case {
    std::string host;
    std::string want;
  };
  // The IPv6 address needs brackets, or its own colons could not be told from the one before the
  // port.
  for (const Case& c :
       {Case{"10.96.0.1", "https://10.96.0.1:443"}, Case{"fd00::1", "https://[fd00::1]:443"}}) {
    auto rules = Rules(root, {{"HOME", root.path() + "/home"},
                              {"KUBERNETES_SERVICE_HOST", c.host},
                              {"KUBERNETES_SERVICE_PORT", "443"}});
    auto config = DeferredLoad(rules, "");
    ASSERT_TRUE(config) << config.error().Message();
    EXPECT_EQ(config->host, c.want);
    EXPECT_EQ(config->bearer_token_file, root.path() + "/var/run/secrets/kubernetes.io/serviceaccount/token");
    EXPECT_EQ(config->ca_file, root.path() + "/var/run/secrets/kubernetes.io/serviceaccount/ca.crt");
    EXPECT_EQ(config->bearer_token, "");  // read per request, so a rotated token is picked up
  }
}

// Both sources are usable here, so the result shows precedence and not mere availability.
TEST(DeferredLoadTest, KubeconfigWinsWhenAnyExists) {
  TempDir root;
  MountServiceAccount(root);
  root.Write("home/.kube/config",
             "clusters:\n- {name: c, cluster: {server: https://kc.example}}\n"
             "contexts:\n- {name: c, context: {cluster: c}}\ncurrent-context: c\n");
  auto rules = Rules(root, {{"HOME", root.path() + "/home"},
                            {"KUBERNETES_SERVICE_HOST", "10.96.0.1"},
                            {"KUBERNETES_SERVICE_PORT", "443"}});
  auto config = DeferredLoad(rules, "");
  ASSERT_TRUE(config) << config.error().Message();
  EXPECT_EQ(config->host, "https://kc.example");

  // A kubeconfig whose context is unknown fails; it does not fall back.
  auto wrong = DeferredLoad(rules, "other");
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().Message().find("context \"other\" does not exist"), std::string::npos);
}

TEST(DeferredLoadTest, NoConfigurationAnywhere) {
  TempDir root;
  struct Case {
    std::string name;
    std::map<std::string, std::string> vars;
    bool mount;
  };
  const std::vector<Case> cases = {
      {"no service variables", {{"HOME", root.path() + "/home"}}, true},
      {"no mounted token",
       {{"HOME", root.path() + "/home"}, {"KUBERNETES_SERVICE_HOST", "h"}, {"KUBERNETES_SERVICE_PORT", "1"}},
       false},
  };
  // Each case takes away one of the two things in-cluster loading needs: the variables or the
  // mounted token. HOME lies under `root` while the service account root is `fs`; the expected
  // message names HOME's path as given, not prefixed with env.root.
  for (const Case& c : cases) {
    TempDir fs;
    if (c.mount) {
      MountServiceAccount(fs);
    }
    auto rules = Rules(fs, c.vars);
    auto config = DeferredLoad(rules, "");
    ASSERT_FALSE(config) << c.name;
    EXPECT_TRUE(config.error().Is(EmptyConfigError())) << c.name;
    EXPECT_EQ(config.error().Message(),
              "no configuration has been provided: no kubeconfig file found (looked for " + root.path() +
                  "/home/.kube/config) and not running inside a cluster")
        << c.name;
  }
}

// The token is mounted and the host is set, so the missing port alone must cause the failure.
TEST(InClusterConfigTest, NeedsServiceVariables) {
  TempDir root;
  MountServiceAccount(root);
  auto rules = Rules(root, {{"KUBERNETES_SERVICE_HOST", "10.0.0.1"}});
  EXPECT_FALSE(InClusterPossible(rules.env));
  auto config = InClusterConfig(rules.env);
  ASSERT_FALSE(config);
  EXPECT_EQ(
      config.error().Message(),
      "unable to load in-cluster configuration, KUBERNETES_SERVICE_HOST and KUBERNETES_SERVICE_PORT must be "
      "defined");
}

}  // namespace
}  // namespace tessary::kube
