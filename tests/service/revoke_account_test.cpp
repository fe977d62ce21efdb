/*
 * Exercises RevokeAccount, which looks the account up, deletes it, and then lists and deletes the
 * bindings that belonged to it, cluster-wide ones before namespaced ones. Most tests seed alice
 * among bindings that must survive, then compare the error, the reported UID and names, the
 * remaining objects and the request log. Races are staged with a gate: a request is held at the
 * server, a second thread waits for it, changes the cluster and opens the gate. That thread has to
 * be joined before its effects are checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "account_fixture.h"

namespace tessary::service {
namespace {

using namespace std::chrono_literals;
using testing::json;

using testing::kCRBs;

class RevokeAccountTest : public testing::AccountClusterTest {
 protected:
  // team-a/alice with bindings of every kind that revocation must tell apart.
  std::string SeedAlice() {
    // This UID is returned so that a test can pin the revocation to this very account or compare
    // it with the one reported as deleted.
    const std::string uid = Account("team-a", "alice")["metadata"]["uid"];
    Account("team-a", "bob");
    ManagedBinding("", "alice-view", "ClusterRole", "view", "team-a", "alice");
    ManagedBinding("team-b", "alice-edit", "ClusterRole", "edit", "team-a", "alice");
    // Left behind by an earlier alice: goes too, whatever its UID label says.
    json staleLabels = ManagedLabels("alice");
    staleLabels[std::string(kAccountUIDLabel)] = "uid-of-an-earlier-alice";
    Binding("team-a", "alice-stale", "Role", "reader", json::array({SASubject("team-a", "alice")}),
            staleLabels);
    // Kept: shared, unlabelled, someone else's subject, an alice in another namespace.
    Binding("", "shared", "ClusterRole", "view",
            json::array({SASubject("team-a", "alice"), SASubject("team-a", "bob")}), ManagedLabels("alice"));
    Binding("team-a", "external", "Role", "reader", json::array({SASubject("team-a", "alice")}));
    Binding("team-a", "bob-labelled-alice", "Role", "reader", json::array({SASubject("team-a", "bob")}),
            ManagedLabels("alice"));
    ManagedBinding("", "bob-view", "ClusterRole", "view", "team-a", "bob");
    ManagedBinding("team-c", "other-alice", "ClusterRole", "view", "team-c", "alice");
    return uid;
  }

  // Mirrors the survivors that SeedAlice creates, and bob's account with them. A binding added
  // there that must be kept needs its check here, or its loss goes unnoticed.
  void ExpectKeptBindings() {
    EXPECT_TRUE(Exists("clusterrolebindings", "", "shared"));
    EXPECT_TRUE(Exists("rolebindings", "team-a", "external"));
    EXPECT_TRUE(Exists("rolebindings", "team-a", "bob-labelled-alice"));
    EXPECT_TRUE(Exists("clusterrolebindings", "", "bob-view"));
    EXPECT_TRUE(Exists("rolebindings", "team-c", "other-alice"));
    EXPECT_TRUE(Exists("serviceaccounts", "team-a", "bob"));
  }

  // With an empty expectedUID the account is taken by name alone; otherwise its UID must match.
  // The call sets deleted to the UID of the account it removed and leaves it empty when it removed
  // none.
  Error Revoke(std::string& deleted, std::string_view expectedUID = "", std::string_view username = "alice") {
    return service_->RevokeAccount(ctx_, "team-a", username, expectedUID, deleted);
  }

  // A binding of account team-a/alice labelled with its UID `uid`.
  json AliceBinding(const std::string& ns, const std::string& name, const std::string& uid) {
    // The subject names team-a/alice whichever account is meant, so the UID label alone tells
    // apart the bindings of successive accounts with that name.
    json labels = ManagedLabels("alice");
    labels[std::string(kAccountUIDLabel)] = uid;
    return Binding(ns, name, "ClusterRole", "view", json::array({SASubject("team-a", "alice")}), labels);
  }

  // Keeps the order of arrival, so comparing the whole list catches a request that is extra,
  // missing or out of turn.
  std::vector<std::string> RequestLines() const {
    std::vector<std::string> out;
    for (const auto& r : server_->Requests()) {
      out.push_back(r.method + " " + r.path);
    }
    return out;
  }
};

TEST_F(RevokeAccountTest, DeletesTheAccountThenOnlyItsOwnBindings) {
  const std::string uid = SeedAlice();
  auto token = server_->IssueToken("team-a", "alice");
  ASSERT_TRUE(token) << token.error().Message();
  const kube::Client asAlice = ClientWithToken(*token);
  // Shows that the token works beforehand; otherwise the refusal at the end would prove nothing.
  // Only Unauthorized is ruled out, because a Forbidden answer would still mean that the token was
  // accepted.
  ASSERT_FALSE(IsUnauthorized(asAlice.ServiceAccounts().Get(ctx_, "team-a", "alice").error()));

  server_->ClearRequests();
  std::string deleted;
  ASSERT_FALSE(Revoke(deleted, uid)) << "revoke";
  EXPECT_EQ(deleted, uid);
  EXPECT_FALSE(Exists("serviceaccounts", "team-a", "alice"));
  EXPECT_FALSE(Exists("clusterrolebindings", "", "alice-view"));
  EXPECT_FALSE(Exists("rolebindings", "team-b", "alice-edit"));
  EXPECT_FALSE(Exists("rolebindings", "team-a", "alice-stale"));
  ExpectKeptBindings();

  // The account goes first, so its tokens stop working before the slower clean-up starts. It is
  // read again only after the list that holds alice-stale, and before that binding is deleted.
  EXPECT_EQ(RequestLines(),
            (std::vector<std::string>{
                "GET /api/v1/namespaces/team-a/serviceaccounts/alice",
                "DELETE /api/v1/namespaces/team-a/serviceaccounts/alice",
                std::string("GET ") + kCRBs,
                std::string("DELETE ") + kCRBs + "/alice-view",
                "GET /apis/rbac.authorization.k8s.io/v1/rolebindings",
                // alice-stale names another UID: is that of an alice created again?
                "GET /api/v1/namespaces/team-a/serviceaccounts/alice",
                "DELETE /apis/rbac.authorization.k8s.io/v1/namespaces/team-a/rolebindings/alice-stale",
                "DELETE /apis/rbac.authorization.k8s.io/v1/namespaces/team-b/rolebindings/alice-edit",
            }));

  // The token handed out earlier no longer authenticates.
  auto after = asAlice.ServiceAccounts().Get(ctx_, "team-a", "bob");
  // bob still exists, so this failure comes from the token and not from a missing object.
  ASSERT_FALSE(after);
  EXPECT_TRUE(IsUnauthorized(after.error())) << after.error().Message();
}

TEST_F(RevokeAccountTest, RefusesAccountsItMayNotDelete) {
  const std::string uid = SeedAlice();
  Namespace("team-a");
  // "plain" has no labels at all, while "renamed" below is labelled for another name. Both must be
  // refused, so the label has to be there and also agree with the account's name.
  MustCreate("serviceaccounts", {{"metadata", {{"name", "plain"}, {"namespace", "team-a"}}}});
  MustCreate("serviceaccounts",
             {{"metadata",
               {{"name", "renamed"}, {"namespace", "team-a"}, {"labels", ManagedLabels("someone-else")}}}});
  json doomed = Account("team-a", "doomed");
  // A finalizer keeps the object in place after a delete and merely marks it as being deleted,
  // which is the state the "doomed" case needs.
  doomed["metadata"]["finalizers"] = {"example.com/hold"};
  ASSERT_TRUE(server_->Update("serviceaccounts", doomed));
  ASSERT_TRUE(server_->Delete("serviceaccounts", "team-a", "doomed"));

  struct Case {
    std::string username;
    std::string expectedUID;
    std::string error;
  };
  // "nobody" has no leftover bindings either, so its absence is an error; a missing account whose
  // bindings remain is cleaned up instead, as a later test shows. The UID case puts "not-" before
  // the real UID, so the name is found but the pin fails.
  const Case cases[] = {
      {"nobody", "", R"(find account to revoke: find account: serviceaccounts "nobody" not found)"},
      {"plain", "", "find account to revoke: account is not managed by tessary"},
      {"renamed", "", "find account to revoke: account is not managed by tessary"},
      {"doomed", "", "find account to revoke: account is being deleted"},
      {"alice", "not-" + uid, "find account to revoke: account UID changed; reload before editing access"},
      {"Alice", "",
       "find account to revoke: \"Alice\" must be a DNS-1123 label (lowercase letters, digits or hyphens, "
       "max 63): "
       "a lowercase RFC 1123 label must consist of lower case alphanumeric characters or '-', and must "
       "start and end with an alphanumeric character (e.g. 'my-name',  or '123-abc', regex used for "
       "validation is '[a-z0-9]([-a-z0-9]*[a-z0-9])?')"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.username);
    server_->ClearRequests();
    // Starts with a value so that the check for an empty string proves that the call itself clears
    // it, even when it refuses.
    std::string deleted = "stale";
    Error err = Revoke(deleted, tc.expectedUID, tc.username);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), tc.error);
    EXPECT_EQ(deleted, "");
    // The refusal must come before anything is removed, not halfway through.
    EXPECT_EQ(server_->CountRequests("DELETE"), 0u);
  }
  EXPECT_TRUE(Exists("serviceaccounts", "team-a", "alice"));
  EXPECT_TRUE(Exists("clusterrolebindings", "", "alice-view"));
}

TEST_F(RevokeAccountTest, AccountReplacedBeforeTheDeleteSurvives) {
  SeedAlice();
  // Hold the delete back while someone re-creates alice under a new UID.
  auto gate = HoldNth("DELETE", "/api/v1/namespaces/team-a/serviceaccounts/alice");
  // Needs a thread of its own, because the call to Revoke below blocks until the gate opens.
  std::thread replace([&] {
    if (gate->WaitHeld()) {
      EXPECT_TRUE(server_->Delete("serviceaccounts", "team-a", "alice"));
      Account("team-a", "alice");
    } else {
      ADD_FAILURE() << "the delete never reached the cluster";
    }
    // Opened on both branches: if it stayed shut after a failed wait, a request held later would
    // leave Revoke stuck and the join out of reach.
    gate->Open();
  });
  std::string deleted;
  Error err = Revoke(deleted);
  replace.join();
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Message().starts_with("delete ServiceAccount: ")) << err.Message();
  // A conflict means that the delete was tied to the UID read earlier. A delete by name alone
  // would have removed the new alice.
  EXPECT_TRUE(IsConflict(err)) << err.Message();
  EXPECT_EQ(deleted, "");
  EXPECT_TRUE(Exists("serviceaccounts", "team-a", "alice"));
  // Bindings are touched only after the account delete has succeeded, so this failure leaves them
  // alone.
  EXPECT_TRUE(Exists("clusterrolebindings", "", "alice-view"));
}

// The account is created again, and given grants, while the revocation waits
// for its binding list: the bindings of the live account stay and are named,
// those of the revoked account, of earlier ones and those without a UID go.
// Only a binding with another UID than the revoked one costs an account read.
TEST_F(RevokeAccountTest, BindingsOfAnAccountCreatedAgainMeanwhileStay) {
  struct Case {
    std::string name;
    bool alreadyGone;  // the account was deleted before the revocation
  };
  for (const Case& c :
       {Case{"account deleted by the revocation", false}, Case{"account already gone", true}}) {
    SCOPED_TRACE(c.name);
    // Both rounds use the same names and place their own gate, so each needs a cluster without the
    // other's objects and faults.
    FreshCluster();
    const std::string uid = SeedAlice();
    AliceBinding("", "alice-own", uid);
    if (c.alreadyGone) {
      ASSERT_TRUE(server_->Delete("serviceaccounts", "team-a", "alice"));
    }
    // The binding list is requested after the account has been deleted, so holding it gives a
    // moment when the old alice is surely gone and no binding has been read yet.
    auto gate = HoldNth("GET", kCRBs);
    // Written by the thread and read after join(), which orders the two accesses.
    std::string again;
    std::thread recreate([&] {
      if (gate->WaitHeld()) {
        EXPECT_FALSE(Exists("serviceaccounts", "team-a", "alice"));
        again = Account("team-a", "alice")["metadata"]["uid"];
        AliceBinding("", "alice-again-view", again);
        AliceBinding("team-a", "alice-again-reader", again);
      } else {
        ADD_FAILURE() << "the binding list never reached the cluster";
      }
      gate->Open();
    });
    // The three account reads expected at the end are the lookup at the start, one after the
    // cluster-wide list because of alice-again-view, and one after the namespaced list because of
    // alice-stale and alice-again-reader.
    server_->ClearRequests();
    std::string deleted;
    std::vector<std::string> removed;
    std::vector<std::string> kept;
    const Error err = service_->RevokeAccount(ctx_, "team-a", "alice", "", deleted, &removed, &kept);
    recreate.join();
    ASSERT_FALSE(err) << err.Message();
    // When the account was gone beforehand this call deleted none, so it reports no UID, yet the
    // bindings it removes and keeps are the same.
    EXPECT_EQ(deleted, c.alreadyGone ? "" : uid);
    EXPECT_EQ(removed,
              (std::vector<std::string>{"ClusterRoleBinding alice-own", "ClusterRoleBinding alice-view",
                                        "RoleBinding team-a/alice-stale", "RoleBinding team-b/alice-edit"}));
    EXPECT_EQ(kept, (std::vector<std::string>{"ClusterRoleBinding alice-again-view",
                                              "RoleBinding team-a/alice-again-reader"}));
    EXPECT_EQ(Stored("serviceaccounts", "team-a", "alice")["metadata"]["uid"], again);
    EXPECT_TRUE(Exists("clusterrolebindings", "", "alice-again-view"));
    EXPECT_TRUE(Exists("rolebindings", "team-a", "alice-again-reader"));
    EXPECT_FALSE(Exists("clusterrolebindings", "", "alice-own"));
    EXPECT_FALSE(Exists("clusterrolebindings", "", "alice-view"));
    EXPECT_FALSE(Exists("rolebindings", "team-a", "alice-stale"));
    EXPECT_FALSE(Exists("rolebindings", "team-b", "alice-edit"));
    ExpectKeptBindings();
    // Once after each list that holds a binding with another UID.
    EXPECT_EQ(server_->CountRequests("GET", "/api/v1/namespaces/team-a/serviceaccounts/alice"), 3u);
  }

  // With no binding of another UID the account is read once, before it is deleted.
  FreshCluster();
  const std::string uid = Account("team-a", "alice")["metadata"]["uid"];
  AliceBinding("", "alice-own", uid);
  ManagedBinding("team-b", "alice-edit", "ClusterRole", "edit", "team-a", "alice");
  server_->ClearRequests();
  std::string deleted;
  std::vector<std::string> kept;
  // Passes null for the removed names, which a caller may leave out while still asking for the
  // kept ones.
  ASSERT_FALSE(service_->RevokeAccount(ctx_, "team-a", "alice", "", deleted, nullptr, &kept));
  EXPECT_TRUE(kept.empty());
  EXPECT_EQ(server_->CountRequests("GET", "/api/v1/namespaces/team-a/serviceaccounts/alice"), 1u);
  EXPECT_FALSE(Exists("clusterrolebindings", "", "alice-own"));
  EXPECT_FALSE(Exists("rolebindings", "team-b", "alice-edit"));
}

TEST_F(RevokeAccountTest, BindingAlreadyGoneIsNotAFailure) {
  const std::string uid = SeedAlice();
  // The delete is sent only for a binding found in the list, so holding it lets the binding vanish
  // between the two steps.
  auto gate = HoldNth("DELETE", kCRBs + "/alice-view");
  std::thread race([&] {
    if (gate->WaitHeld()) {
      EXPECT_TRUE(server_->Delete("clusterrolebindings", "", "alice-view"));
    } else {
      ADD_FAILURE() << "the delete never reached the cluster";
    }
    gate->Open();
  });
  std::string deleted;
  Error err = Revoke(deleted);
  race.join();
  // The delete finds nothing, which is the state it was meant to reach, so it counts as done.
  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(deleted, uid);
  // Shows that the clean-up went on to the later bindings and did not stop at the missing one.
  EXPECT_FALSE(Exists("rolebindings", "team-b", "alice-edit"));
  ExpectKeptBindings();
}

TEST_F(RevokeAccountTest, CleanupFailureStillReportsTheDeletedUID) {
  struct Case {
    std::string name;
    testcluster::FaultRule fault;
    bool replaceBinding;  // re-create alice-view under a new UID between list and delete
    std::string cause;
  };
  const Case cases[] = {
      {"binding list refused", Refuse("GET", kCRBs, 403, "Forbidden", "refused"), false, "refused"},
      {"binding delete refused",
       Refuse("DELETE", std::string(kCRBs) + "/alice-view", 403, "Forbidden", "refused"), false, "refused"},
      {"binding replaced", Hold("DELETE", kCRBs + "/alice-view"), true,
       R"(Operation cannot be fulfilled on ClusterRoleBinding.rbac.authorization.k8s.io "alice-view": the UID in the precondition …)"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    FreshCluster();
    const std::string uid = SeedAlice();
    testcluster::FaultRule fault = tc.fault;
    // Limits the fault to a single request.
    fault.times = 1;
    // Copying the rule copies the pointer to the gate, not the gate, so this round would otherwise
    // share its state with the table. Rules without a gate have a null pointer here and stay as
    // they are.
    if (fault.hold) {
      fault.hold = std::make_shared<testcluster::Gate>();  // a gate of this round's own
    }
    server_->AddFault(fault);
    // Stays empty unless the binding is to be replaced. It may be joined only if it was started,
    // hence the joinable() check further down.
    std::thread replace;
    if (tc.replaceBinding) {
      replace = std::thread([&] {
        if (fault.hold->WaitHeld()) {
          EXPECT_TRUE(server_->Delete("clusterrolebindings", "", "alice-view"));
          // Same name but a new UID, so a delete tied to the UID from the list must fail with a
          // conflict and not remove a binding it never looked at.
          ManagedBinding("", "alice-view", "ClusterRole", "view", "team-a", "alice");
        } else {
          ADD_FAILURE() << "the delete never reached the cluster";
        }
        fault.hold->Open();
      });
    }
    std::string deleted;
    Error err = Revoke(deleted);
    if (replace.joinable()) {
      replace.join();
    }
    ASSERT_TRUE(err);
    const std::string prefix = "ServiceAccount deleted; token access revoked, but binding cleanup failed: ";
    // The ellipsis marks a cause that is given only in part. It is three bytes long in UTF-8,
    // hence the 3.
    const std::string cause = tc.cause.ends_with("…") ? tc.cause.substr(0, tc.cause.size() - 3) : tc.cause;
    EXPECT_TRUE(err.Message().starts_with(prefix + cause)) << err.Message();
    // The UID is filled in although the call failed: that is how a caller learns that the account
    // itself is gone.
    EXPECT_EQ(deleted, uid);
    EXPECT_FALSE(Exists("serviceaccounts", "team-a", "alice"));
    // The first failure stops the clean-up: the role bindings come later and remain.
    EXPECT_TRUE(Exists("clusterrolebindings", "", "alice-view"));
    EXPECT_TRUE(Exists("rolebindings", "team-b", "alice-edit"));
    ExpectKeptBindings();
  }
}

// A clean-up that failed once can be finished: revoking the account that is
// already gone removes the bindings still labelled with its name and names
// them, but only when no particular account (UID) was asked for.
TEST_F(RevokeAccountTest, RevokingAGoneAccountFinishesItsCleanup) {
  const std::string uid = SeedAlice();
  testcluster::FaultRule refused = Refuse("GET", kCRBs, 403, "Forbidden", "refused");
  // Only the first list is refused, so the later calls in this test can get through.
  refused.times = 1;
  server_->AddFault(refused);
  std::string deleted;
  ASSERT_TRUE(Revoke(deleted));
  ASSERT_EQ(deleted, uid);
  ASSERT_TRUE(Exists("clusterrolebindings", "", "alice-view"));

  std::vector<std::string> removed;
  // With the account gone, nothing can confirm that the leftover bindings belong to the UID asked
  // for, so the call reports NotFound and leaves them.
  Error pinned = service_->RevokeAccount(ctx_, "team-a", "alice", uid, deleted, &removed);
  ASSERT_TRUE(pinned);
  EXPECT_TRUE(IsNotFound(pinned)) << pinned.Message();
  EXPECT_TRUE(removed.empty());
  EXPECT_TRUE(Exists("clusterrolebindings", "", "alice-view")) << "a pinned UID removes nothing";

  server_->ClearRequests();
  ASSERT_FALSE(service_->RevokeAccount(ctx_, "team-a", "alice", "", deleted, &removed));
  EXPECT_EQ(deleted, "");
  EXPECT_EQ(removed,
            (std::vector<std::string>{"ClusterRoleBinding alice-view", "RoleBinding team-a/alice-stale",
                                      "RoleBinding team-b/alice-edit"}));
  EXPECT_FALSE(Exists("clusterrolebindings", "", "alice-view"));
  EXPECT_FALSE(Exists("rolebindings", "team-b", "alice-edit"));
  EXPECT_FALSE(Exists("rolebindings", "team-a", "alice-stale"));
  ExpectKeptBindings();
  // A delete answered with anything but 200 would mean that the call tried to remove something
  // that was no longer there, such as the account itself.
  for (const auto& r : server_->Requests()) {
    if (r.method == "DELETE") {
      EXPECT_EQ(r.status, 200) << r.path;
    }
  }

  // Nothing left: the account is simply not there.
  Error again = service_->RevokeAccount(ctx_, "team-a", "alice", "", deleted, &removed);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again.Message().starts_with("find account to revoke: find account: ")) << again.Message();
  // The list held three names from the previous call, so finding it empty proves that it is reset
  // even when the call fails.
  EXPECT_TRUE(removed.empty());
}

}  // namespace
}  // namespace tessary::service
