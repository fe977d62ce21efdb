/*
 * Pins the label, annotation and kubeconfig extension names that issuance writes, and the two ways
 * of recognising a managed account by its labels. The fixture tests issue through the service and
 * then read the stored objects back, so a renamed key shows up as a mismatch with the literals
 * here. The selector test asks the cluster to filter, while the last test calls IsManagedAccount
 * on plain label maps and needs no cluster.
 */
#include "service/records/ownership.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <string>
#include <vector>

#include "issue_fixture.h"

namespace tessary::service {
namespace {

using ::testing::ElementsAre;
using testing::json;

// The keys as they stand on the objects one issuance writes: they are what
// clusters already hold, so none may change between versions.
class OwnershipKeysTest : public testing::IssueTest {};

TEST_F(OwnershipKeysTest, KeysOnTheObjectsIssuanceWrites) {
  Result result;
  ASSERT_FALSE(service_->Issue(ctx_, Request("alice", "cluster", "view"), result));

  const json account = Stored("serviceaccounts", "tessary-users", "alice");
  ASSERT_TRUE(account.is_object());
  // The whole label object is compared, so an added label fails the test just as a missing or
  // renamed one does.
  EXPECT_EQ(account["metadata"]["labels"],
            json({{"app.kubernetes.io/managed-by", "tessary"}, {"app.kubernetes.io/name", "alice"}}));
  std::vector<std::string> annotations;
  // Only the keys are collected, since the values depend on the credential issued; ElementsAre
  // then also fails on an extra annotation.
  for (const auto& [key, value] : account["metadata"]["annotations"].items()) {
    annotations.push_back(key);
  }
  EXPECT_THAT(annotations, ElementsAre("tessary.dev/credentials", "tessary.dev/latest-credential-expiry"));

  // The name is worked out from the user, the UID that Issue returned and the grant. The namespace
  // is empty because a ClusterRoleBinding is cluster-scoped.
  const json binding =
      Stored("clusterrolebindings", "", BindingOf("alice", result.uid, ClusterGrant("view")));
  ASSERT_TRUE(binding.is_object());
  // The grant ID is computed here with GrantID rather than written out, so this checks which
  // inputs the label is built from, not the form of the ID.
  EXPECT_EQ(binding["metadata"]["labels"],
            json({{"app.kubernetes.io/managed-by", "tessary"},
                  {"app.kubernetes.io/name", "alice"},
                  {"tessary.dev/account-uid", result.uid},
                  {"tessary.dev/grant-id",
                   GrantID({"tessary-users", "alice", result.uid}, ClusterGrant("view"))}}));

  const YAML::Node file = YAML::Load(ReadFile(OutputPath("alice")));
  EXPECT_EQ(file["users"][0]["user"]["extensions"][0]["name"].as<std::string>(), "tessary.dev/credential");
}

// The selectors find what issuance labelled, and nothing else.
TEST_F(OwnershipKeysTest, SelectorsFindWhatIssuanceLabelled) {
  Result result;
  // Mode "none" needs no role, which is enough here because the selectors are tried on
  // ServiceAccounts alone.
  ASSERT_FALSE(service_->Issue(ctx_, Request("alice", "none", ""), result));
  ASSERT_FALSE(service_->Issue(ctx_, Request("bob", "none", ""), result));
  // An account without labels in the same namespace, which both selectors must leave out.
  MustCreate("serviceaccounts", {{"metadata", {{"name", "plain"}, {"namespace", "tessary-users"}}}});
  EXPECT_EQ(AccountSelector("alice"), "app.kubernetes.io/managed-by=tessary,app.kubernetes.io/name=alice");

  // A failed listing is reported and then read as an empty list, so the lambda does not
  // dereference a missing result.
  auto names = [&](std::string_view selector) {
    std::vector<std::string> out;
    auto listed = server_->List("serviceaccounts", "tessary-users", selector);
    EXPECT_TRUE(listed) << listed.error().Message();
    for (const json& sa : listed ? *listed : std::vector<json>{}) {
      out.push_back(sa["metadata"]["name"]);
    }
    return out;
  };
  EXPECT_THAT(names(kManagedSelector), ElementsAre("alice", "bob"));
  EXPECT_THAT(names(AccountSelector("alice")), ElementsAre("alice"));
}

// Both labels must match byte for byte: a capital letter, a trailing space or a longer name such
// as "alice2" is refused, and so is a map lacking either label. Labels beyond the two do not
// matter.
TEST(OwnershipTest, IsManagedAccountComparesExactly) {
  struct Case {
    Labels labels;
    bool want;
  };
  const Case cases[] = {
      {{{"app.kubernetes.io/managed-by", "tessary"}, {"app.kubernetes.io/name", "alice"}}, true},
      {{{"app.kubernetes.io/managed-by", "tessary"}, {"app.kubernetes.io/name", "alice"}, {"x", "y"}}, true},
      {{{"app.kubernetes.io/managed-by", "Tessary"}, {"app.kubernetes.io/name", "alice"}}, false},
      {{{"app.kubernetes.io/managed-by", "tessary "}, {"app.kubernetes.io/name", "alice"}}, false},
      {{{"app.kubernetes.io/managed-by", "tessary"}, {"app.kubernetes.io/name", "bob"}}, false},
      {{{"app.kubernetes.io/managed-by", "tessary"}, {"app.kubernetes.io/name", "alice2"}}, false},
      {{{"app.kubernetes.io/managed-by", "tessary"}}, false},
      {{{"app.kubernetes.io/name", "alice"}}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsManagedAccount(c.labels, "alice"), c.want);
  }
}

}  // namespace
}  // namespace tessary::service
