/*
 * Checks how PlanAccess turns a desired list of grants into a plan, and when it refuses to.
 * Planning validates the list, discovers the account's current bindings, checks that the target
 * namespaces and roles exist, and then sorts the result into kept grants and ordered changes. Each
 * test seeds bindings in a particular state, plans, and inspects the plan or its error. Planning
 * leaves the cluster unchanged, so several tests plan repeatedly against the same one.
 */
#include <gtest/gtest.h>

#include "access_fixture.h"
#include "grant_specs.h"
#include "service/access/internal.h"
#include "service/encoding/digest.h"

namespace tessary::service::testing {
namespace {

const GrantSpec kAdmin{"cluster", "", "ClusterRole", "cluster-admin"};

using PlanAccessTest = AccessClusterTest;

// One scenario that produces every kind of line except a relabelling: reader exists and is
// desired, view exists but is not, cluster-admin and edit are new, and "viewers" is not managed by
// tessary.
TEST_F(PlanAccessTest, PlanTextRequestsAndContent) {
  const AccountRef alice = Account("team-a", "alice");
  ManagedBinding(alice, kReader);
  ManagedBinding(alice, kView);
  Binding("team-a", "viewers", "ClusterRole", "view", json::array({SASubject("team-a", "alice")}));
  server_->ClearRequests();

  auto plan = service_->PlanAccess(ctx_, "team-a", "alice", "", {kReader, kAdmin, kEditB});
  ASSERT_TRUE(plan) << plan.error().Message();

  // Eight requests: three for discovery, two namespace reads and three role reads. The kept reader
  // grant is checked like the new ones, while the role of the grant to be removed is not read.
  EXPECT_THAT(Log(), ::testing::UnorderedElementsAreArray(std::vector<std::string>{
                         "GET /api/v1/namespaces/team-a/serviceaccounts/alice",
                         std::string("GET ") + kRbac + "/clusterrolebindings",
                         std::string("GET ") + kRbac + "/rolebindings",
                         "GET /api/v1/namespaces/team-a",
                         std::string("GET ") + kRbac + "/namespaces/team-a/roles/reader",
                         std::string("GET ") + kRbac + "/clusterroles/cluster-admin",
                         "GET /api/v1/namespaces/team-b",
                         std::string("GET ") + kRbac + "/clusterroles/edit",
                     }))
      << "one discovery, a namespace read per namespaced grant and a role read per grant";

  // Grant IDs depend on the account, whose UID the server assigns, so the expected text has to be
  // put together at run time.
  const std::string reader = GrantID(alice, kReader);
  // Kept grants come first, then changes in the order they would run, then external ones. The
  // warning directly follows the grant it concerns, and the external line shows no ID.
  EXPECT_EQ(
      plan->String(),
      "Account: system:serviceaccount:team-a:alice\n"
      "UID: " +
          alice.uid +
          "\n"
          "KEEP team-a · Role/reader [" +
          reader +
          "]\n"
          "REMOVE cluster-wide · ClusterRole/view [" +
          GrantID(alice, kView) +
          "]\n"
          "ADD cluster-wide · ClusterRole/cluster-admin [" +
          GrantID(alice, kAdmin) +
          "]\n"
          "WARNING: cluster-admin grants full control of the cluster.\n"
          "ADD team-b · ClusterRole/edit [" +
          GrantID(alice, kEditB) +
          "]\n"
          "EXTERNAL (unchanged) team-a · ClusterRole/view\n"
          "\n"
          "Account UID and credential expiry remain unchanged.\n"
          "All valid credentials use the updated access. External grants may still authorize operations.\n"
          "Removals run before additions; replacement may briefly interrupt access.");

  EXPECT_EQ(plan->account, alice);
  EXPECT_EQ(plan->desired, (std::vector<GrantSpec>{kReader, kAdmin, kEditB}));
  // A second discovery must give the same digest as the plan's baseline. That holds only because
  // neither planning nor the test wrote to the account or its bindings in between.
  auto state = service_->Access(ctx_, "team-a", "alice", "");
  ASSERT_TRUE(state);
  EXPECT_EQ(plan->baseline, StateDigest(*state));
  EXPECT_EQ(plan->signature, PlanSignature(*plan));
  // There is one role fingerprint per desired grant, the kept one included, stored under the
  // digest of its spec.
  ASSERT_EQ(plan->roles.size(), 3u);
  EXPECT_EQ(plan->roles.count(Digest(kAdmin)), 1u);
  auto adminFingerprint = internal::RoleFingerprint(*service_, ctx_, kAdmin);
  ASSERT_TRUE(adminFingerprint);
  EXPECT_EQ(plan->roles.at(Digest(kAdmin)), *adminFingerprint);

  // Kept grants are not among the changes, so the indexes are: 0 removes view, 1 adds
  // cluster-admin, 2 adds edit in team-b.
  const Grant& added = plan->changes[2].grant;
  // Comparing whole records shows that fields known only for an existing binding, such as UID and
  // fingerprint, stay empty for an addition.
  Grant want;
  want.id = GrantID(alice, kEditB);
  want.spec = kEditB;
  want.binding_name = "tessary-alice-" + want.id;
  want.managed = true;
  want.source = "tessary";
  EXPECT_EQ(added, want) << "a new grant record with every other field empty";
  EXPECT_FALSE(plan->changes[0].grant.fingerprint.empty()) << "a removal carries the binding as discovered";
}

// The list is checked before anything is sent, so a bad list costs no request, even though the
// account exists.
TEST_F(PlanAccessTest, InvalidOrRepeatedGrantsAreRefusedBeforeTheClusterIsRead) {
  Account("team-a", "alice");
  struct Case {
    std::string name;
    std::vector<GrantSpec> desired;
    std::string error;
  };
  // The list is walked in order and the first problem is reported. In the second row, the repeat
  // at index 1 is met before the invalid spec at index 2.
  const Case cases[] = {
      {"repeated", {kReader, kView, kReader}, "duplicate grant: team-a · Role/reader"},
      {"invalid before repeated",
       {kView, kView, {"cluster", "", "Role", "r"}},
       "duplicate grant: cluster-wide · ClusterRole/view"},
      {"invalid", {kView, {"cluster", "", "Role", "r"}}, "Role requires namespace scope"},
      {"bad role name", {{"namespace", "team-a", "Role", "a/b"}}, "invalid role name"},
  };
  for (const Case& c : cases) {
    server_->ClearRequests();
    auto plan = service_->PlanAccess(ctx_, "team-a", "alice", "", c.desired);
    ASSERT_FALSE(plan) << c.name;
    EXPECT_EQ(plan.error().Message(), c.error) << c.name;
    EXPECT_EQ(server_->CountRequests(), 0u) << c.name;
  }
}

// Every desired list starts with kView, which can be bound, so the refusal must come from the
// second grant. In the two namespace rows that grant uses the same existing ClusterRole, which
// leaves the namespace as the only thing wrong.
TEST_F(PlanAccessTest, TargetsThatCannotBeBound) {
  Account("team-a", "alice");
  // The finalizer keeps the namespace readable after the delete. Without it the namespace would be
  // gone, and the error would be that of a missing one.
  MustCreate("namespaces", {{"metadata", {{"name", "closing"}, {"finalizers", {"example.com/hold"}}}}});
  MustDelete("namespaces", "", "closing");
  struct Case {
    GrantSpec spec;
    std::string error;
  };
  const Case cases[] = {
      {{"namespace", "web", "ClusterRole", "view"},
       R"(namespace "web" must already exist; only issuance may create the account namespace: namespaces "web" not found)"},
      {{"namespace", "closing", "ClusterRole", "view"}, R"(namespace "closing" is being deleted)"},
      {{"namespace", "team-a", "Role", "writer"},
       R"(Role team-a/writer must exist: roles.rbac.authorization.k8s.io "writer" not found)"},
      {{"cluster", "", "ClusterRole", "nope"},
       R"(ClusterRole nope must exist: clusterroles.rbac.authorization.k8s.io "nope" not found)"},
  };
  for (const Case& c : cases) {
    auto plan = service_->PlanAccess(ctx_, "team-a", "alice", "", {kView, c.spec});
    ASSERT_FALSE(plan) << c.spec.String();
    EXPECT_EQ(plan.error().Message(), c.error);
  }
}

// A binding of unclear ownership blocks the whole plan. The desired grant is view while the odd
// binding grants reader, so the block does not depend on the two having anything in common.
TEST_F(PlanAccessTest, StaleOrConflictingBindingStopsPlanningEvenWhenNotDesired) {
  const AccountRef alice = Account("team-a", "alice");
  // Has the namespace and name of the current account but another UID, so labels made from it look
  // like those left by a deleted predecessor.
  const AccountRef earlier{"team-a", "alice", "uid-of-an-earlier-alice"};
  struct Case {
    std::string name;
    json labels;
    std::string source;
  };
  // Starts from correct labels, drops the account UID so that the binding cannot count as stale,
  // and then sets the grant ID of view on a binding that grants reader. ID and content now
  // contradict each other.
  json conflicting = GrantLabels(alice, kReader);
  conflicting.erase(std::string(kAccountUIDLabel));
  conflicting[std::string(kGrantIDLabel)] = GrantID(alice, kView);
  const Case cases[] = {
      {"stale", json(GrantLabels(earlier, kReader)), "stale account UID"},
      {"conflicting", conflicting, "conflicting grant metadata"},
  };
  for (const Case& c : cases) {
    Binding("team-a", "odd-" + c.name, "Role", "reader", json::array({SASubject("team-a", "alice")}),
            c.labels);
    auto plan = service_->PlanAccess(ctx_, "team-a", "alice", "", {kView});
    ASSERT_FALSE(plan) << c.name;
    EXPECT_EQ(plan.error().Message(),
              "binding odd-" + c.name + " has " + c.source + "; resolve its ownership before applying");
    // Removes the odd binding, so that the next row is refused for its own binding and not for
    // this one.
    MustDelete("rolebindings", "team-a", "odd-" + c.name);
  }
}

// Nothing stops two managed bindings from granting the same thing under different names. The plan
// must treat them alike, and a desired grant is met by both.
TEST_F(PlanAccessTest, SeveralBindingsOfOneSpecAreKeptOrRemovedTogether) {
  const AccountRef alice = Account("team-a", "alice");
  ManagedBinding(alice, kReader);
  // Names the account and its UID but has no grant ID label, so the binding is recognised as
  // tessary's and still needs relabelling.
  json legacyLabels = ManagedLabels("alice");
  legacyLabels[std::string(kAccountUIDLabel)] = alice.uid;
  Binding("team-a", "old-reader", "Role", "reader", json::array({SASubject("team-a", "alice")}),
          legacyLabels);

  // Both bindings are kept, and "old-reader" comes first. Only this one needs a LABEL change,
  // since the other already carries its grant ID; no addition is planned because the grant exists.
  auto kept = service_->PlanAccess(ctx_, "team-a", "alice", "", {kReader});
  ASSERT_TRUE(kept) << kept.error().Message();
  ASSERT_EQ(kept->kept.size(), 2u);
  EXPECT_EQ(kept->kept[0].binding_name, "old-reader");
  EXPECT_EQ(kept->kept[0].id, kept->kept[1].id) << "both realise the same grant";
  ASSERT_EQ(kept->changes.size(), 1u);
  EXPECT_EQ(kept->changes[0].action, "LABEL");
  EXPECT_EQ(kept->changes[0].grant.binding_name, "old-reader");

  // An empty list is valid and asks for the removal of every managed grant. Each binding gets a
  // removal of its own, because deleting just one would leave the access in place.
  auto removed = service_->PlanAccess(ctx_, "team-a", "alice", "", {});
  ASSERT_TRUE(removed) << removed.error().Message();
  EXPECT_TRUE(removed->kept.empty());
  ASSERT_EQ(removed->changes.size(), 2u);
  EXPECT_EQ(removed->changes[0].action, "REMOVE");
  EXPECT_EQ(removed->changes[1].action, "REMOVE");
}

// Desired grants, existing bindings and changes are arranged so that each phase has something to
// do and the order cannot come out right by chance.
TEST_F(PlanAccessTest, ChangesRunRemovalsThenRelabellingThenAdditionsInDesiredOrder) {
  const AccountRef alice = Account("team-a", "alice");
  // The missing grant ID label makes this kept grant need a LABEL step. The reader binding below
  // is not desired and gives the removal.
  ManagedBinding(alice, kView, /*legacy=*/true);
  ManagedBinding(alice, kReader);
  const GrantSpec editA{"namespace", "team-a", "ClusterRole", "edit"};
  // The two additions surround kView and name team-b before team-a. The expected steps keep that
  // order, so additions follow the caller's list and are not sorted by namespace.
  auto plan = service_->PlanAccess(ctx_, "team-a", "alice", alice.uid, {kEditB, kView, editA});
  ASSERT_TRUE(plan) << plan.error().Message();
  std::vector<std::string> steps;
  for (const AccessChange& change : plan->changes) {
    steps.push_back(change.action + " " + change.grant.spec.String());
  }
  EXPECT_EQ(steps,
            (std::vector<std::string>{"REMOVE team-a · Role/reader", "LABEL cluster-wide · ClusterRole/view",
                                      "ADD team-b · ClusterRole/edit", "ADD team-a · ClusterRole/edit"}));
}

}  // namespace
}  // namespace tessary::service::testing
