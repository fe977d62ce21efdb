#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account_fixture.h"
#include "service/registry/registry.h"
#include "support/credentials.h"

namespace tessary::service {
namespace {

using namespace std::chrono_literals;
using testing::json;

using testsupport::kT;

// A credential whose ID the tool made itself (no token ID to read).
Credential LocalCred(std::string id, Time issued, Time expires = Time{}) {
  Credential c;
  c.id = std::move(id);
  c.id_source = "local";
  c.kubeconfig_user = "u-" + c.id;
  c.issued_at = issued;
  c.expires_at = expires;
  return c;
}

class ListAccountsTest : public testing::AccountClusterTest {
 protected:
  const ManagedAccount* Find(const std::vector<ManagedAccount>& accounts, std::string_view ns,
                             std::string_view name) {
    for (const ManagedAccount& a : accounts) {
      if (a.namespace_name == ns && a.username == name) {
        return &a;
      }
    }
    return nullptr;
  }

  static std::vector<std::string> Names(const std::vector<ManagedAccount>& accounts) {
    std::vector<std::string> out;
    for (const ManagedAccount& a : accounts) {
      out.push_back(a.namespace_name + "/" + a.username);
    }
    return out;
  }
};

TEST_F(ListAccountsTest, ListsManagedAccountsInOrderWithTheirOwnBindings) {
  const std::vector<Credential> history = {LocalCred("c2", kT, kT + 24h), LocalCred("c1", kT - 24h, kT)};
  const json alice = Account("team-b", "alice",
                             {{std::string(kCredentialsAnnotation), EncodeCredentialRegistry(history)},
                              {std::string(kLatestCredentialExpiryAnnotation), "2025-03-02T09:30:00Z"}});
  Account("team-a", "bob", {{std::string(kLatestCredentialExpiryAnnotation), "tomorrow"}});
  Account("team-a", "broken", {{std::string(kCredentialsAnnotation), R"({"version":2,"items":[]})"}});
  // Labelled managed-by tessary for another name: still listed.
  Namespace("team-a");
  MustCreate("serviceaccounts",
             {{"metadata",
               {{"name", "renamed"}, {"namespace", "team-a"}, {"labels", ManagedLabels("someone-else")}}}});
  // Not labelled as managed: never listed.
  MustCreate("serviceaccounts", {{"metadata", {{"name", "plain"}, {"namespace", "team-a"}}}});

  ManagedBinding("", "alice-view", "ClusterRole", "view", "team-b", "alice");
  ManagedBinding("", "alice-view-again", "ClusterRole", "view", "team-b", "alice");
  ManagedBinding("team-a", "alice-edit", "ClusterRole", "edit", "team-b", "alice");
  ManagedBinding("team-b", "bob-reader", "Role", "x", "team-a", "bob");
  // Labelled for alice, but its only subject is bob: it is bob's binding.
  Binding("", "mislabelled", "ClusterRole", "admin", json::array({SASubject("team-a", "bob")}),
          ManagedLabels("alice"));
  // Shared with a second subject: nobody's own binding.
  Binding("", "shared", "ClusterRole", "cluster-admin",
          json::array({SASubject("team-b", "alice"), SASubject("team-a", "bob")}), ManagedLabels("alice"));
  // Not labelled as managed: someone else's binding.
  Binding("team-b", "external", "Role", "y", json::array({SASubject("team-b", "alice")}));
  // Near misses of the subject rule.
  Binding("team-b", "no-namespace", "Role", "z",
          json::array({{{"kind", "ServiceAccount"}, {"name", "alice"}}}), ManagedLabels("alice"));
  Binding("", "as-user", "ClusterRole", "view",
          json::array({{{"kind", "User"}, {"name", "alice"}, {"apiGroup", "rbac.authorization.k8s.io"}}}),
          ManagedLabels("alice"));

  auto listed = service_->List(ctx_, "");
  ASSERT_TRUE(listed) << listed.error().Message();
  EXPECT_EQ(Names(*listed),
            (std::vector<std::string>{"team-a/bob", "team-a/broken", "team-a/renamed", "team-b/alice"}));

  const ManagedAccount* a = Find(*listed, "team-b", "alice");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->uid, alice["metadata"]["uid"]);
  EXPECT_EQ(FormatRFC3339(a->created), alice["metadata"]["creationTimestamp"]);
  EXPECT_EQ(a->credentials, history);
  EXPECT_EQ(a->credential_error, "");
  EXPECT_EQ(a->expiry, kT + 24h);
  EXPECT_EQ(a->bindings, (std::vector<std::string>{"ClusterRole/edit (team-a)", "ClusterRole/view (cluster)",
                                                   "ClusterRole/view (cluster)"}));

  const ManagedAccount* b = Find(*listed, "team-a", "bob");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(IsZero(b->expiry)) << "an unparsable latest expiry reads as zero";
  EXPECT_TRUE(b->credentials.empty());
  EXPECT_EQ(b->bindings, (std::vector<std::string>{"ClusterRole/admin (cluster)", "Role/x (team-b)"}));

  const ManagedAccount* broken = Find(*listed, "team-a", "broken");
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->credential_error, "unsupported credential history for team-a/broken");
  EXPECT_TRUE(broken->credentials.empty());
  EXPECT_TRUE(broken->bindings.empty());
}

TEST_F(ListAccountsTest, RequestsAreOneListPerKind) {
  Account("team-a", "bob");
  Account("team-b", "alice");
  ManagedBinding("team-b", "bob-reader", "Role", "x", "team-a", "bob");

  struct Case {
    std::string filter;
    std::vector<std::string> names;
    std::vector<std::string> requests;
  };
  const Case cases[] = {
      {"",
       {"team-a/bob", "team-b/alice"},
       {"GET /api/v1/serviceaccounts", "GET /apis/rbac.authorization.k8s.io/v1/clusterrolebindings",
        "GET /apis/rbac.authorization.k8s.io/v1/rolebindings"}},
      // A filter still finds bindings in other namespaces.
      {"team-a",
       {"team-a/bob"},
       {"GET /api/v1/namespaces/team-a", "GET /api/v1/namespaces/team-a/serviceaccounts",
        "GET /apis/rbac.authorization.k8s.io/v1/clusterrolebindings",
        "GET /apis/rbac.authorization.k8s.io/v1/rolebindings"}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.filter);
    server_->ClearRequests();
    auto listed = service_->List(ctx_, tc.filter);
    ASSERT_TRUE(listed) << listed.error().Message();
    EXPECT_EQ(Names(*listed), tc.names);
    std::vector<std::string> requests;
    for (const auto& r : server_->Requests()) {
      requests.push_back(r.method + " " + r.path);
      if (r.path.ends_with("serviceaccounts") || r.path.ends_with("bindings")) {
        EXPECT_EQ(r.query.find("labelSelector=app.kubernetes.io%2Fmanaged-by%3Dtessary"), 0u) << r.query;
      }
    }
    // The namespace check comes first; the three lists go out together.
    EXPECT_THAT(requests, ::testing::UnorderedElementsAreArray(tc.requests));
    if (!tc.filter.empty() && !requests.empty()) {
      EXPECT_EQ(requests.front(), tc.requests.front());
    }
  }
  auto filtered = service_->List(ctx_, "team-a");
  ASSERT_TRUE(filtered) << filtered.error().Message();
  const ManagedAccount* bob = Find(*filtered, "team-a", "bob");
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->bindings, std::vector<std::string>{"Role/x (team-b)"});
}

TEST_F(ListAccountsTest, FailuresStopTheListing) {
  Account("team-a", "bob");
  struct Case {
    std::string name;
    std::string filter;
    std::string faultPath;
    std::string error;  // prefix
  };
  const Case cases[] = {
      {"missing namespace", "missing", "",
       R"(namespace "missing" must already exist; only issuance may create the account namespace: )"
       R"(namespaces "missing" not found)"},
      {"accounts", "", "/api/v1/serviceaccounts", "boom"},
      {"cluster bindings", "", "/apis/rbac.authorization.k8s.io/v1/clusterrolebindings",
       "list cluster bindings: boom"},
      {"role bindings", "", "/apis/rbac.authorization.k8s.io/v1/rolebindings", "list role bindings: boom"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    server_->ClearFaults();
    if (!tc.faultPath.empty()) {
      server_->AddFault(Refuse("GET", tc.faultPath, 500, "InternalError", "boom"));
    }
    auto listed = service_->List(ctx_, tc.filter);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().Message(), tc.error);
  }
}

}  // namespace
}  // namespace tessary::service
