/*
 * Checks the names offered as completions for a namespace, username, role or clusterrole. The
 * ordering of cluster roles is tested alone on plain vectors; the rest runs against a test cluster
 * that the fixture fills with matching and non-matching objects. Those tests compare the names
 * returned and also the server's request log, so a change that adds a request or alters a selector
 * fails even when the names stay right. Errors from the API have to come through unchanged.
 */
#include "service/suggestions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection_fixture.h"
#include "service/records/ownership.h"

namespace tessary::service::testing {
namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

TEST(OrderClusterRoleNamesTest, PreferredRolesFirst) {
  struct Case {
    std::string name;
    Names in;
    Names want;
  };
  // The four preferred names come first in a fixed order, whichever of them are present, and must
  // match exactly, case included. The others follow in byte order, where capitals sort before
  // small letters ("Zed" before "a-custom") and '-' sorts before 's' ("view-extra" before
  // "views").
  const Case cases[] = {
      {"all four among others",
       {"z-custom", "admin", "a-custom", "cluster-admin", "view", "edit"},
       {"view", "edit", "admin", "cluster-admin", "a-custom", "z-custom"}},
      {"only some of them, others in byte order",
       {"system:auth-delegator", "edit", "Zed", "a-custom", "cluster-admin"},
       {"edit", "cluster-admin", "Zed", "a-custom", "system:auth-delegator"}},
      {"names that only look alike stay with the others",
       {"views", "Admin", "view-extra", "view"},
       {"view", "Admin", "view-extra", "views"}},
      {"none of them", {"b", "a"}, {"a", "b"}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Names names = c.in;
    OrderClusterRoleNames(names);
    EXPECT_EQ(names, c.want);
  }
}

// Seeds two namespaces with accounts and roles, some of which must not be offered. A new object
// here may change the lists expected in OneListPerKind.
class SuggestionsTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    // Created in reverse, here and for the roles below, so that the expected order is not simply
    // the order of creation.
    for (const char* ns : {"team-b", "team-a"}) {
      Create("namespaces", {{"metadata", {{"name", ns}}}});
    }
    const json managed = {{std::string(kManagedByLabel), "tessary"}};
    Account("team-a", "zed", {{std::string(kManagedByLabel), "tessary"}, {std::string(kNameLabel), "zed"}});
    // Only the managed-by selector decides; a name label that disagrees is no reason to hide it.
    Account("team-a", "alice",
            {{std::string(kManagedByLabel), "tessary"}, {std::string(kNameLabel), "other"}});
    // Two accounts that must stay hidden: bob has no labels at all, and carol has the right label
    // key with another value.
    Account("team-a", "bob", json::object());
    Account("team-a", "carol", {{std::string(kManagedByLabel), "someone-else"}});
    // Properly labelled but in the other namespace, so a username list for team-a that ignored the
    // namespace would show dave.
    Account("team-b", "dave", managed);
    for (const char* role : {"writer", "reader"}) {
      Create("roles", {{"metadata", {{"name", role}, {"namespace", "team-a"}}}, {"rules", json::array()}});
    }
    Create("roles",
           {{"metadata", {{"name", "deployer"}, {"namespace", "team-b"}}}, {"rules", json::array()}});
    for (const char* role : {"admin", "z-custom", "edit", "cluster-admin", "a-custom", "view"}) {
      Create("clusterroles", {{"metadata", {{"name", role}}}, {"rules", json::array()}});
    }
    // Seeding may leave requests in the log; the tests count only their own.
    server_->ClearRequests();
  }

  void Account(const std::string& ns, const std::string& name, json labels) {
    json meta = {{"name", name}, {"namespace", ns}};
    // With an empty object the labels key is left out altogether, as for an account that was never
    // labelled.
    if (!labels.empty()) {
      meta["labels"] = std::move(labels);
    }
    Create("serviceaccounts", {{"metadata", meta}});
  }
};

// One plain List per kind (no paging), names sorted, clusterroles reordered.
TEST_F(SuggestionsTest, OneListPerKind) {
  struct Case {
    std::string kind;
    std::string ns;
    Names want;
    std::string path;
    std::string query;
  };
  // The path shows the scope of each List: roles are read from the given namespace, while
  // clusterrole ignores the "team-a" passed to it. In the username query the selector's '/' and
  // '=' arrive percent-encoded as %2F and %3D. The four namespaces besides team-a and team-b come
  // with the test cluster.
  const Case cases[] = {
      {"namespace",
       "",
       {"default", "kube-node-lease", "kube-public", "kube-system", "team-a", "team-b"},
       "/api/v1/namespaces",
       ""},
      {"username",
       "team-a",
       {"alice", "zed"},
       "/api/v1/namespaces/team-a/serviceaccounts",
       "labelSelector=app.kubernetes.io%2Fmanaged-by%3Dtessary"},
      {"role",
       "team-a",
       {"reader", "writer"},
       "/apis/rbac.authorization.k8s.io/v1/namespaces/team-a/roles",
       ""},
      {"role", "team-b", {"deployer"}, "/apis/rbac.authorization.k8s.io/v1/namespaces/team-b/roles", ""},
      {"clusterrole",
       "team-a",
       {"view", "edit", "admin", "cluster-admin", "a-custom", "z-custom"},
       "/apis/rbac.authorization.k8s.io/v1/clusterroles",
       ""},
  };
  const Service service = Operator();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.ns);
    // Cleared for each case, so that the single request checked below belongs to this kind.
    server_->ClearRequests();
    auto names = service.Suggestions(ctx_, c.kind, c.ns);
    ASSERT_TRUE(names) << names.error().Message();
    EXPECT_EQ(*names, c.want);
    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, c.path);
    EXPECT_EQ(requests[0].query, c.query);
  }
}

TEST_F(SuggestionsTest, UnknownKindAsksNothing) {
  const Service service = Operator();
  // Kinds match exactly: a capital letter or a plural makes the kind unknown, which gives an empty
  // list and not an error.
  for (const char* kind : {"", "pod", "Namespace", "clusterroles", "user"}) {
    SCOPED_TRACE(kind);
    auto names = service.Suggestions(ctx_, kind, "team-a");
    ASSERT_TRUE(names) << names.error().Message();
    EXPECT_TRUE(names->empty());
  }
  // The log is not cleared inside the loop, so this covers all five kinds at once.
  EXPECT_EQ(server_->CountRequests(), 0u);
}

// A refused List is the API's own error, word for word, and offers nothing.
TEST_F(SuggestionsTest, RefusedListIsTheAPIError) {
  const Service outsider = AsServiceAccount("team-a", "outsider");
  for (const char* kind : {"namespace", "username", "role", "clusterrole"}) {
    SCOPED_TRACE(kind);
    auto names = outsider.Suggestions(ctx_, kind, "team-a");
    ASSERT_FALSE(names);
    EXPECT_TRUE(IsForbidden(names.error())) << names.error().Message();
    EXPECT_THAT(
        names.error().Message(),
        ::testing::HasSubstr("is forbidden: User \"system:serviceaccount:team-a:outsider\" cannot list"));
  }
}

TEST_F(SuggestionsTest, FailedListIsReturnedAsIs) {
  server_->AddFault({.method = "GET", .path = "/api/v1/namespaces", .status = 503});
  const Service service = Operator();
  auto names = service.Suggestions(ctx_, "namespace", "");
  ASSERT_FALSE(names);
  // Makes the same List without Suggestions while the fault still applies, which gives the exact
  // message to compare with.
  auto direct = service.client.Namespaces().List(ctx_);
  ASSERT_FALSE(direct);
  EXPECT_EQ(names.error().Message(), direct.error().Message());
}

}  // namespace
}  // namespace tessary::service::testing
