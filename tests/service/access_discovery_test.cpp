/*
 * Drives account access discovery against a seeded test cluster and checks which bindings become
 * grants, how each is classified, what requests it costs and how it fails. A typical test puts
 * accounts and bindings in the cluster, calls the service and compares the returned state with the
 * stored objects. Tests that count requests clear the log after seeding, so that it holds only
 * what the service sent. Grants are compared by position, so their order is part of what is
 * checked. The final test passes discovered states to StateDigest to see which writes move the
 * digest.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "access_fixture.h"
#include "grant_specs.h"
#include "service/access/access_classify.h"
#include "service/access/internal.h"

namespace tessary::service::testing {
namespace {

// Discovery lists bindings across the cluster and reads no Namespace object, so this grant is
// found although the seed creates only team-a and team-b.
const GrantSpec kEditWeb{"namespace", "web", "ClusterRole", "edit"};

// A credential history holding one record. Both arguments are pasted into the JSON unescaped, so
// they must not contain quotes or backslashes. The expiry is fixed, and callers that also set the
// latest-credential-expiry annotation repeat the same time.
std::string History(const std::string& id, const std::string& issuedAt) {
  return R"({"version":1,"items":[{"id":")" + id + R"(","idSource":"local","kubeconfigUser":"alice-token-)" +
         id + R"(","issuedAt":")" + issuedAt + R"(","expiresAt":"2025-03-02T09:30:00Z"}]})";
}

using AccessDiscoveryTest = AccessClusterTest;

// Surrounds alice with bindings that should and should not reach her, then compares the complete
// grant list. Comparing the whole list catches a binding wrongly included as well as one missed.
TEST_F(AccessDiscoveryTest, FindsEveryBindingThatReachesTheAccountWithThreeRequests) {
  const AccountRef alice = Account("team-a", "alice",
                                   {{"tessary.dev/credentials", History("c1", "2025-03-01T09:30:00Z")},
                                    {"tessary.dev/latest-credential-expiry", "2025-03-02T09:30:00Z"}});
  const AccountRef bob = Account("team-a", "bob");
  ManagedBinding(alice, kReader);
  ManagedBinding(alice, kEditWeb, /*legacy=*/true);
  ManagedBinding(bob, kView);  // another account's grant
  // An empty namespace makes this a cluster-wide binding. It names no account at all; alice and
  // bob are reached only through the group.
  Binding("", "everyone-views", "ClusterRole", "view",
          json::array({{{"kind", "Group"}, {"name", "system:authenticated"}}}));
  // One binding reaches alice twice, by her full user name and as a service account. It must give
  // a single grant with two matched subjects, not two grants.
  Binding("team-a", "viewers", "ClusterRole", "view",
          json::array({{{"kind", "User"}, {"name", "system:serviceaccount:team-a:alice"}},
                       {{"kind", "ServiceAccount"}, {"name", "alice"}}}));
  // The subject has no namespace, so the binding's own namespace applies: this means the alice of
  // team-b and must be missing from the result.
  Binding("team-b", "elsewhere", "ClusterRole", "view",
          json::array({{{"kind", "ServiceAccount"}, {"name", "alice"}}}));
  server_->ClearRequests();

  auto state = service_->Access(ctx_, "team-a", "alice", "");
  ASSERT_TRUE(state) << state.error().Message();

  // The order is left open because the lists go out together with the account read and may arrive
  // in any order.
  EXPECT_THAT(Log(), ::testing::UnorderedElementsAre("GET /api/v1/namespaces/team-a/serviceaccounts/alice",
                                                     std::string("GET ") + kRbac + "/clusterrolebindings",
                                                     std::string("GET ") + kRbac + "/rolebindings"))
      << "one account read and two unfiltered cluster-wide lists";

  const json sa = MustGet("serviceaccounts", "team-a", "alice");
  EXPECT_EQ(state->account, alice);
  EXPECT_EQ(state->account_version.size(), 64u) << "a digest of the account as read";
  EXPECT_EQ(FormatRFC3339(state->created), sa["metadata"]["creationTimestamp"]);
  EXPECT_EQ(FormatRFC3339(state->expiry), "2025-03-02T09:30:00Z");
  ASSERT_EQ(state->credentials.size(), 1u);
  EXPECT_EQ(state->credentials[0].id, "c1");
  EXPECT_EQ(state->credential_error, "");

  // Flattens each grant to one line, so that a mismatch prints readable text and covers spec, ID,
  // binding name and source at once.
  std::vector<std::string> got;
  for (const Grant& g : state->grants) {
    got.push_back(g.String() + " " + g.binding_name + " (" + g.source + ")");
  }
  const std::string readerID = GrantID(alice, kReader);
  const std::string editID = GrantID(alice, kEditWeb);
  // The vectors are compared in order: the cluster-wide grant first, then team-a, then web, and
  // within team-a the ClusterRole before the Role. This differs from the order of creation, and
  // the indexes used below depend on it.
  EXPECT_EQ(got,
            (std::vector<std::string>{
                "cluster-wide · ClusterRole/view [" + internal::ExternalID("cluster", "", "everyone-views") +
                    "] everyone-views (external)",
                "team-a · ClusterRole/view [external-3d1792367798d9c3] viewers (external)",
                "team-a · Role/reader [" + readerID + "] tessary-alice-" + readerID + " (tessary)",
                "web · ClusterRole/edit [" + editID + "] tessary-alice-" + editID + " (tessary (legacy))",
            }));
  const Grant& viewers = state->grants[1];
  EXPECT_EQ(
      viewers.matched_subjects,
      // The API server fills in the RBAC group of User subjects.
      (std::vector<Subject>{{"User", "rbac.authorization.k8s.io", "system:serviceaccount:team-a:alice", ""},
                            {"ServiceAccount", "", "alice", "team-a"}}));
  // Compares the grant with the object as the server holds it, since the UID and resource version
  // are assigned there and cannot be written into the test.
  const json stored = MustGet("rolebindings", "team-a", "tessary-alice-" + readerID);
  const Grant& reader = state->grants[2];
  EXPECT_EQ(reader.uid, stored["metadata"]["uid"]);
  EXPECT_EQ(reader.resource_version, stored["metadata"]["resourceVersion"]);
  EXPECT_EQ(reader.fingerprint, internal::BindingFingerprint(stored));
  EXPECT_TRUE(reader.managed);
  EXPECT_FALSE(reader.legacy);

  // The group binding reaches every account.
  auto bobState = service_->Access(ctx_, "team-a", "bob", bob.uid);
  // Passing bob's real UID also covers an expected UID that matches. His two grants are the group
  // binding and his own; none of alice's may appear.
  ASSERT_TRUE(bobState) << bobState.error().Message();
  ASSERT_EQ(bobState->grants.size(), 2u);
  EXPECT_EQ(bobState->grants[0].binding_name, "everyone-views");
  EXPECT_EQ(bobState->grants[1].source, "tessary");
}

// Each row must be refused by the account check, with no more requests than that check needs. The
// last part repeats the call with the right UID, to show that the check can also pass.
TEST_F(AccessDiscoveryTest, AccountCheckRefusals) {
  // Every case gets a cluster of its own: a list cancelled in the case
  // before may reach the server after its call returned, and would be
  // counted as this case's.
  auto seed = [this] {
    // Works through the fixture's members rather than a saved server, so it can be called again
    // after each FreshCluster. It returns alice because her UID is known only once she is created.
    const AccountRef alice = Account("team-a", "alice");
    MustCreate("serviceaccounts", {{"metadata", {{"name", "plain"}, {"namespace", "team-a"}}}});
    // The managed labels are made for dave but sit on carol, so being labelled is not enough: the
    // label must match the account's own name.
    MustCreate(
        "serviceaccounts",
        {{"metadata", {{"name", "carol"}, {"namespace", "team-a"}, {"labels", ManagedLabels("dave")}}}});
    // The finalizer keeps the object in place after the delete below. The account can then still
    // be read, but is marked as being deleted; without it the row would only repeat "missing".
    MustCreate("serviceaccounts", {{"metadata",
                                    {{"name", "leaving"},
                                     {"namespace", "team-a"},
                                     {"labels", ManagedLabels("leaving")},
                                     {"finalizers", {"example.com/hold"}}}}});
    MustDelete("serviceaccounts", "team-a", "leaving");
    server_->ClearRequests();
    return alice;
  };

  // An empty error means that only the refusal is checked, not its text. The requests field is the
  // number of account reads expected, 0 or 1, and also sets the limit on all requests.
  struct Case {
    std::string name;
    std::string ns;
    std::string username;
    std::string expectedUID;
    std::string error;
    std::size_t requests;
  };
  const Case cases[] = {
      {"namespace not a label", "Team-A", "alice", "",
       R"("Team-A" must be a DNS-1123 label (lowercase letters, digits or hyphens, max 63): a lowercase RFC 1123 )"
       R"(label must consist of lower case alphanumeric characters or '-', and must start and end with an )"
       R"(alphanumeric character (e.g. 'my-name',  or '123-abc', regex used for validation is )"
       R"('[a-z0-9]([-a-z0-9]*[a-z0-9])?'))",
       0},
      {"username not a label", "team-a", "-alice", "", "", 0},
      {"missing", "team-a", "nobody", "", R"(find account: serviceaccounts "nobody" not found)", 1},
      {"not labelled", "team-a", "plain", "", "account is not managed by tessary", 1},
      {"labelled for another name", "team-a", "carol", "", "account is not managed by tessary", 1},
      {"being deleted", "team-a", "leaving", "", "account is being deleted", 1},
      {"re-created since review", "team-a", "alice", "uid-of-an-earlier-alice",
       "account UID changed; reload before editing access", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshCluster();
    // A fatal assertion inside a helper returns only from that helper, so the test has to stop
    // here itself if the new cluster could not be set up.
    ASSERT_FALSE(HasFatalFailure());
    seed();
    auto state = service_->Access(ctx_, c.ns, c.username, c.expectedUID);
    ASSERT_FALSE(state);
    if (!c.error.empty()) {
      EXPECT_EQ(state.error().Message(), c.error);
    }
    // The binding lists go out with the account read and are cancelled
    // when it fails; an invalid name makes no request at all.
    EXPECT_EQ(server_->CountRequests("GET", "/api/v1/namespaces/*/serviceaccounts/*"), c.requests);
    // An upper limit, because a cancelled list may or may not have arrived. With 1 account read
    // the total is 1 to 3; with 0 it must be exactly 0.
    EXPECT_LE(server_->CountRequests(), 3 * c.requests);
  }
  FreshCluster();
  const AccountRef alice = seed();
  auto pinned = service_->Access(ctx_, "team-a", "alice", alice.uid);
  EXPECT_TRUE(pinned) << pinned.error().Message();
}

// Fails one of the two lists at a time and expects the error to say which one it was, while the
// account itself stays readable.
TEST_F(AccessDiscoveryTest, ListFailuresNameTheList) {
  Account("team-a", "alice");
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {std::string(kRbac) + "/clusterrolebindings", "discover cluster bindings: "},
      {std::string(kRbac) + "/rolebindings", "discover namespace bindings: "},
  };
  for (const Case& c : cases) {
    // Drops the fault of the previous row. Otherwise both lists would fail in the second row and
    // either error could be reported.
    server_->ClearFaults();
    server_->AddFault({"GET", c.path, 403, "", std::chrono::milliseconds(0), false, -1});
    auto state = service_->Access(ctx_, "team-a", "alice", "");
    ASSERT_FALSE(state) << c.path;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the server's own text after the prefix is left open.
    EXPECT_EQ(state.error().Message().rfind(c.error, 0), 0u) << state.error().Message();
    EXPECT_TRUE(IsForbidden(state.error())) << "the API error stays in the chain";
  }
}

// Two records share the ID "a", which spoils the history as a whole: no credential is returned and
// the error says so. The unreadable expiry becomes the zero time. Neither may cost the caller the
// grants.
TEST_F(AccessDiscoveryTest, UnreadableHistoryAndExpiryStillGiveTheGrants) {
  const AccountRef alice =
      Account("team-a", "alice",
              {{"tessary.dev/credentials",
                R"({"version":1,"items":[{"id":"a","idSource":"jti"},{"id":"a","idSource":"jti"}]})"},
               {"tessary.dev/latest-credential-expiry", "next tuesday"}});
  ManagedBinding(alice, kReader);
  auto state = service_->Access(ctx_, "team-a", "alice", "");
  ASSERT_TRUE(state) << state.error().Message();
  EXPECT_EQ(state->credential_error, "invalid credential record for team-a/alice");
  EXPECT_TRUE(state->credentials.empty());
  EXPECT_TRUE(IsZero(state->expiry));
  ASSERT_EQ(state->grants.size(), 1u);
  EXPECT_EQ(state->grants[0].source, "tessary");
}

// A record that breaks the record rules is set aside and named by its place;
// the valid ones are still shown.
TEST_F(AccessDiscoveryTest, InvalidRecordsAreSetAside) {
  // Only items[0] breaks a rule here, by its empty ID. Unlike a repeated ID, that leaves
  // credential_error empty and the other record usable.
  Account("team-a", "alice",
          {{"tessary.dev/credentials",
            R"({"version":1,"items":[{"id":"","idSource":"jti"},{"id":"ok","idSource":"jti"}]})"}});
  auto state = service_->Access(ctx_, "team-a", "alice", "");
  ASSERT_TRUE(state) << state.error().Message();
  EXPECT_EQ(state->credential_error, "");
  EXPECT_EQ(state->invalid_credentials, std::vector<std::string>{"items[0]: credential ID is empty"});
  ASSERT_EQ(state->credentials.size(), 1u);
  EXPECT_EQ(state->credentials[0].id, "ok");
}

TEST_F(AccessDiscoveryTest, AccountThatDoesNotExistYet) {
  // Bindings may name an account before it exists: an older account of the
  // same name left them, or someone prepared them.
  const AccountRef earlier = Account("team-a", "alice");
  // This binding carries the UID of the account about to be deleted, while the next one carries no
  // UID. Both must end up classified the same way.
  ManagedBinding(earlier, kReader);
  // Made before bindings carried the account's UID: nothing says it is the
  // new account's own.
  Binding("", "old-view", "ClusterRole", "view", json::array({SASubject("team-a", "alice")}),
          ManagedLabels("alice"));
  // Removes only the account. Its bindings stay behind, which is the situation under test.
  MustDelete("serviceaccounts", "team-a", "alice");
  server_->ClearRequests();

  // Calls the inner step directly with an empty account object, since Access would refuse a
  // missing account. No account read happens, which leaves the two lists.
  auto state = internal::AccountAccess(*service_, ctx_, "team-a", "alice", "", kube::ServiceAccount{});
  ASSERT_TRUE(state) << state.error().Message();
  EXPECT_EQ(server_->CountRequests(), 2u) << "the two lists only";
  EXPECT_EQ(state->account, (AccountRef{"team-a", "alice", ""}));
  EXPECT_TRUE(IsZero(state->created));
  EXPECT_EQ(state->account_version, "");
  EXPECT_TRUE(state->credentials.empty());
  EXPECT_EQ(state->credential_error, "");
  ASSERT_EQ(state->grants.size(), 2u);
  EXPECT_EQ(state->grants[0].spec, kView);
  // Stale bindings are not treated as managed, so they get an "external-" ID instead of the one
  // GrantID would compute for the same spec.
  for (const Grant& grant : state->grants) {
    EXPECT_EQ(grant.source, "stale account UID") << grant.binding_name;
    EXPECT_FALSE(grant.managed) << grant.binding_name;
    EXPECT_EQ(grant.id.rfind("external-", 0), 0u) << grant.binding_name;
  }
}

// Checks both sides of the digest: it must move when the account or a binding that reaches it
// changes, and stay put for credential records and other accounts' bindings.
TEST_F(AccessDiscoveryTest, DigestMovesWithEveryWriteToTheAccountOrItsBindingsButTheHistory) {
  const AccountRef alice = Account("team-a", "alice");
  const json reader = ManagedBinding(alice, kReader);
  // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. A
  // failed read gives an empty string.
  auto digestNow = [&] {
    auto state = service_->Access(ctx_, "team-a", "alice", "");
    EXPECT_TRUE(state) << state.error().Message();
    return state ? StateDigest(*state) : std::string();
  };
  std::string last = digestNow();
  EXPECT_EQ(digestNow(), last) << "reading twice changes nothing";

  // Recording credentials rewrites the account's history annotations, and
  // issuances may record while a plan waits; that alone changes nothing a
  // plan depends on.
  MustEdit("serviceaccounts", "team-a", "alice", [](json& sa) {
    sa["metadata"]["annotations"]["tessary.dev/credentials"] = History("c1", "2025-03-01T09:30:00Z");
    sa["metadata"]["annotations"]["tessary.dev/latest-credential-expiry"] = "2025-03-02T09:30:00Z";
  });
  EXPECT_EQ(digestNow(), last) << "credential recorded";

  // The rows run in order on one cluster and build on each other: the last one deletes the binding
  // "x" that the row before it created.
  const std::vector<std::pair<std::string, std::function<void()>>> writes = {
      {"other annotation on the account",
       [&] {
         MustEdit("serviceaccounts", "team-a", "alice",
                  [](json& sa) { sa["metadata"]["annotations"]["note"] = "x"; });
       }},
      {"label on the account",
       [&] {
         MustEdit("serviceaccounts", "team-a", "alice",
                  [](json& sa) { sa["metadata"]["labels"]["team"] = "infra"; });
       }},
      {"annotation on a binding",
       [&] {
         MustEdit("rolebindings", "team-a", reader["metadata"]["name"].get<std::string>(),
                  [](json& b) { b["metadata"]["annotations"]["note"] = "hi"; });
       }},
      {"external binding created",
       [&] { Binding("team-b", "x", "ClusterRole", "view", json::array({SASubject("team-a", "alice")})); }},
      {"binding deleted", [&] { MustDelete("rolebindings", "team-b", "x"); }},
  };
  // Each digest is compared with the one just before it, not with the first, so every write has to
  // move the digest by itself.
  for (const auto& [name, write] : writes) {
    write();
    const std::string now = digestNow();
    EXPECT_NE(now, last) << name;
    last = now;
  }
  // Bindings of other accounts are not part of it.
  Binding("team-b", "y", "ClusterRole", "view", json::array({SASubject("team-a", "bob")}));
  // The new binding has the same shape as "x" above but names bob, so the subject alone decides
  // that alice's digest stays the same.
  EXPECT_EQ(digestNow(), last);
}

}  // namespace
}  // namespace tessary::service::testing
