#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "issue_fixture.h"
#include "service/access/access_plan.h"
#include "service/service.h"

namespace tessary::service {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using testing::json;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kAlicePath = "/api/v1/namespaces/tessary-users/serviceaccounts/alice";
using testing::kCRBs;

// Issuances racing each other and other operations on one account. The races
// are made deterministic by holding one operation's request at a gate while
// the other runs to its end.
class IssueRaceTest : public testing::IssueTest {
 protected:
  // Starts `request` on a thread of its own; Join() waits for it.
  struct Running {
    Result result;
    Error err;
    std::thread thread;
    void Join() {
      if (thread.joinable()) {
        thread.join();
      }
    }
    ~Running() { Join(); }
  };
  void Start(Running& run, Options request) {
    run.thread = std::thread(
        [this, &run, request = std::move(request)] { run.err = service_->Issue(ctx_, request, run.result); });
  }

  // Runs `count` issuances of `request` at once, each to a file of its own.
  std::vector<std::pair<Error, Result>> Parallel(const Options& request, int count) {
    std::vector<std::pair<Error, Result>> out(static_cast<std::size_t>(count));
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([&, i] {
        Options mine = request;
        mine.output = OutputPath(request.username + "-" + std::to_string(i));
        auto& [err, result] = out[static_cast<std::size_t>(i)];
        err = service_->Issue(ctx_, mine, result);
      });
    }
    for (auto& t : threads) {
      t.join();
    }
    return out;
  }

  std::vector<std::string> ManagedBindingNames(const std::string& username) const {
    std::vector<std::string> names;
    for (const char* resource : {"clusterrolebindings", "rolebindings"}) {
      auto items = server_->List(resource, "", "app.kubernetes.io/name=" + username);
      EXPECT_TRUE(items) << items.error().Message();
      for (const json& item : items ? *items : std::vector<json>{}) {
        names.push_back(item["metadata"]["name"]);
      }
    }
    return names;
  }
};

// Another operation completes while an issuance is between reading the
// account's bindings and writing: the issuance neither removes a binding that
// appeared meanwhile nor adds back one that was removed meanwhile, and it
// still succeeds.
TEST_F(IssueRaceTest, IssuanceKeepsWhatOthersChangedMeanwhile) {
  struct Case {
    std::string name;
    std::string before;     // ClusterRole the account holds beforehand ("" for none)
    std::string requested;  // ClusterRole the held issuance asks for
    std::function<void(const std::string& uid)> other;
    std::vector<std::string> want;  // ClusterRoles bound afterwards
    std::vector<std::string> gone;
  };
  const Case cases[] = {
      {"another issuance adds a grant",
       "",
       "view",
       [&](const std::string&) {
         Options edit = Request("alice", "cluster", "edit");
         edit.output = OutputPath("alice-other");
         Result result;
         const Error err = service_->Issue(ctx_, edit, result);
         EXPECT_FALSE(err) << err.Message();
       },
       {"view", "edit"},
       {}},
      {"access remove takes a grant away",
       "view",
       "edit",
       [&](const std::string& uid) {
         auto plan = service_->PlanAccess(ctx_, "tessary-users", "alice", uid, {});
         ASSERT_TRUE(plan) << plan.error().Message();
         AccessReport report;
         const Error err = service_->ApplyAccess(ctx_, *plan, report);
         EXPECT_FALSE(err) << err.Message();
       },
       {"edit"},
       {"view"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshCluster();
    Options setup = c.before.empty() ? Request("alice", "none", "") : Request("alice", "cluster", c.before);
    setup.output = OutputPath("alice-setup");
    Result first;
    ASSERT_FALSE(service_->Issue(ctx_, setup, first));

    // The third read of the account: the issuance has read the bindings it
    // keeps and has not written any yet.
    auto gate = HoldNth("GET", kAlicePath, 3);
    Running held;
    Start(held, Request("alice", "cluster", c.requested));
    ASSERT_TRUE(gate->WaitHeld());
    c.other(first.uid);
    gate->Open();
    held.Join();

    ASSERT_FALSE(held.err) << held.err.Message();
    for (const std::string& line : Lines(held.result)) {
      EXPECT_THAT(line, Not(StartsWith("deleted ClusterRoleBinding")));
    }
    for (const std::string& role : c.want) {
      EXPECT_TRUE(Exists("clusterrolebindings", "", BindingOf("alice", first.uid, ClusterGrant(role))))
          << role;
    }
    for (const std::string& role : c.gone) {
      EXPECT_FALSE(Exists("clusterrolebindings", "", BindingOf("alice", first.uid, ClusterGrant(role))))
          << role << " was added back";
    }
    EXPECT_EQ(RecordedIDs("tessary-users", "alice").size(), c.name.starts_with("another") ? 3u : 2u);
  }
}

// Two issuances of one grant for a new account: the one whose create comes
// second finds exactly the binding it wants and counts it as made. A binding
// of that name that is not exactly ours still stops it.
TEST_F(IssueRaceTest, CreateThatFindsItsOwnBindingCountsAsDone) {
  struct Case {
    std::string name;
    bool ownBinding;  // the other party makes exactly our binding
  };
  for (const Case& c : {Case{"another issuance of the grant", true}, Case{"someone else's binding", false}}) {
    SCOPED_TRACE(c.name);
    FreshCluster();
    // The second create is the real one; the first is the dry run.
    auto gate = HoldNth("POST", kCRBs, 2);
    Running held;
    Start(held, Request("alice", "cluster", "view"));
    ASSERT_TRUE(gate->WaitHeld());
    auto account = server_->Get("serviceaccounts", "tessary-users", "alice");
    ASSERT_TRUE(account);
    const std::string uid = (*account)["metadata"]["uid"];
    const std::string binding = BindingOf("alice", uid, ClusterGrant("view"));
    if (c.ownBinding) {
      Options other = Request("alice", "cluster", "view");
      other.output = OutputPath("alice-other");
      Result result;
      const Error err = service_->Issue(ctx_, other, result);
      EXPECT_FALSE(err) << err.Message();
    } else {
      Binding("", binding, "ClusterRole", "view",
              json::array({testing::AccountClusterTest::SASubject("tessary-users", "bob")}));
    }
    gate->Open();
    held.Join();
    if (c.ownBinding) {
      ASSERT_FALSE(held.err) << held.err.Message();
      EXPECT_THAT(Lines(held.result), Contains("created ClusterRoleBinding \u2014/" + binding));
      EXPECT_EQ(ManagedBindingNames("alice"), std::vector<std::string>{binding});
    } else {
      ASSERT_TRUE(held.err);
      EXPECT_TRUE(IsAlreadyExists(held.err)) << held.err.Message();
      EXPECT_EQ(Stored("clusterrolebindings", "", binding)["subjects"][0]["name"], "bob");
    }
  }
}

// zed is revoked while an issuance creates it again: the revocation's
// binding list is held until the issuance has made the new account and its
// binding. The new account keeps its binding, the revocation names it, and
// the new token works, whether the revocation deleted the old account or
// found it already gone.
TEST_F(IssueRaceTest, RevocationLeavesTheBindingsOfAnAccountIssuedAgainMeanwhile) {
  for (const bool alreadyGone : {false, true}) {
    SCOPED_TRACE(alreadyGone ? "account already gone" : "account deleted by the revocation");
    FreshCluster();
    Options setup = Request("zed", "none", "");
    setup.output = OutputPath("zed-setup");
    Result first;
    ASSERT_FALSE(service_->Issue(ctx_, setup, first));
    if (alreadyGone) {
      ASSERT_TRUE(server_->Delete("serviceaccounts", "tessary-users", "zed"));
    }

    auto gate = HoldNth("GET", kCRBs);
    std::string deleted;
    std::vector<std::string> removed;
    std::vector<std::string> kept;
    Error revoked;
    std::thread revoke([&] {
      revoked = service_->RevokeAccount(ctx_, "tessary-users", "zed", "", deleted, &removed, &kept);
    });
    const bool held = gate->WaitHeld();
    Result again;
    Error issued = held ? service_->Issue(ctx_, Request("zed", "cluster", "view"), again) : Error();
    gate->Open();
    revoke.join();
    ASSERT_TRUE(held) << "the revocation never listed the bindings";
    ASSERT_FALSE(issued) << issued.Message();
    const std::string binding = BindingOf("zed", again.uid, ClusterGrant("view"));
    EXPECT_THAT(Lines(again), Contains("created ClusterRoleBinding \u2014/" + binding));

    if (alreadyGone) {
      ASSERT_TRUE(revoked);
      EXPECT_TRUE(IsNotFound(revoked)) << revoked.Message();
      EXPECT_EQ(deleted, "");
    } else {
      ASSERT_FALSE(revoked) << revoked.Message();
      EXPECT_EQ(deleted, first.uid);
    }
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(kept, std::vector<std::string>{"ClusterRoleBinding " + binding});
    EXPECT_TRUE(Exists("clusterrolebindings", "", binding));

    const std::string token =
        YAML::Load(ReadFile(again.output))["users"][0]["user"]["token"].as<std::string>();
    auto read = ClientWithToken(token).ServiceAccounts().Get(ctx_, "tessary-users", "zed");
    EXPECT_TRUE(read) << read.error().Message();
  }
}

// A dozen issuances at once for one account all succeed, whether they add
// nothing, share an unchanged grant or race to create the first one, and
// every credential is recorded exactly once.
TEST_F(IssueRaceTest, ParallelIssuancesAllSucceedAndAreAllRecorded) {
  struct Case {
    std::string name;
    Options request;
    bool existing;  // the account and its grant exist beforehand
  };
  const Case cases[] = {
      {"no access", Request("alice", "none", ""), true},
      {"unchanged grant", Request("alice", "cluster", "view"), true},
      {"new account", Request("alice", "cluster", "view"), false},
  };
  constexpr int kIssuers = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshCluster();
    std::set<std::string> want;
    if (c.existing) {
      Options setup = c.request;
      setup.output = OutputPath("alice-setup");
      Result first;
      ASSERT_FALSE(service_->Issue(ctx_, setup, first));
      want.insert(first.credential.id);
    }
    for (const auto& [err, result] : Parallel(c.request, kIssuers)) {
      EXPECT_FALSE(err) << err.Message();
      EXPECT_THAT(Lines(result), Not(Contains(HasSubstr("deleted"))));
      want.insert(result.credential.id);
    }
    const std::vector<std::string> ids = RecordedIDs("tessary-users", "alice");
    EXPECT_EQ(ids.size(), want.size());
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), want);
    EXPECT_EQ(ManagedBindingNames("alice").size(), c.request.mode == "none" ? 0u : 1u);
  }
}

// Another issuance adds its grant while this one waits at its dry run: the
// re-check refuses, and planning again on a fresh read goes through. Unless
// the role this issuance asked for was written meanwhile: that is a change to
// its own grant, and it stops with the refusal, writing nothing.
TEST_F(IssueRaceTest, ReplanningStopsOnlyForAChangeToItsOwnGrant) {
  for (const bool roleChanged : {false, true}) {
    SCOPED_TRACE(roleChanged ? "requested role changed" : "another grant added");
    FreshCluster();
    Options setup = Request("alice", "none", "");
    setup.output = OutputPath("alice-setup");
    Result first;
    ASSERT_FALSE(service_->Issue(ctx_, setup, first));

    auto gate = HoldNth("POST", kCRBs);  // the dry run of the held issuance
    Running held;
    Start(held, Request("alice", "cluster", "view"));
    ASSERT_TRUE(gate->WaitHeld());
    Options other = Request("alice", "cluster", "edit");
    other.output = OutputPath("alice-other");
    Result result;
    const Error err = service_->Issue(ctx_, other, result);
    EXPECT_FALSE(err) << err.Message();
    if (roleChanged) {
      json view = Stored("clusterroles", "", "view");
      view["metadata"]["labels"]["changed"] = "yes";
      ASSERT_TRUE(server_->Update("clusterroles", view));
    }
    gate->Open();
    held.Join();

    const std::string viewBinding = BindingOf("alice", first.uid, ClusterGrant("view"));
    if (roleChanged) {
      ASSERT_TRUE(held.err);
      EXPECT_EQ(held.err.Message(), "apply RBAC: access changed during preflight; reload and review");
      EXPECT_FALSE(Exists("clusterrolebindings", "", viewBinding));
    } else {
      ASSERT_FALSE(held.err) << held.err.Message();
      EXPECT_THAT(Lines(held.result), Contains("created ClusterRoleBinding \u2014/" + viewBinding));
    }
    EXPECT_TRUE(Exists("clusterrolebindings", "", BindingOf("alice", first.uid, ClusterGrant("edit"))));
  }
}

// Many issuances at once for one account, each with a grant of its own:
// every one's addition is a change under the others' plans that they do not
// conflict with, so all of them succeed, each creating its own binding and
// keeping the others'.
TEST_F(IssueRaceTest, ParallelIssuancesWithDistinctGrantsAllSucceed) {
  struct Case {
    int issuers;
    bool existing;  // the account exists beforehand
  };
  for (const Case& c : {Case{12, false}, Case{12, true}, Case{30, true}}) {
    SCOPED_TRACE(std::to_string(c.issuers) +
                 (c.existing ? " issuers, existing account" : " issuers, new account"));
    FreshCluster();
    std::set<std::string> want;
    if (c.existing) {
      Options setup = Request("alice", "none", "");
      setup.output = OutputPath("alice-setup");
      Result first;
      ASSERT_FALSE(service_->Issue(ctx_, setup, first));
      want.insert(first.credential.id);
    }
    std::vector<Options> requests;
    for (int i = 0; i < c.issuers; ++i) {
      const std::string role = "grant-" + std::to_string(i);
      MustCreate("clusterroles",
                 {{"metadata", {{"name", role}}},
                  {"rules",
                   json::array({{{"apiGroups", {""}}, {"resources", {"configmaps"}}, {"verbs", {"get"}}}})}});
      Options request = Request("alice", "cluster", role);
      request.output = OutputPath("alice-" + std::to_string(i));
      requests.push_back(request);
    }
    std::vector<std::pair<Error, Result>> out(requests.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      threads.emplace_back([&, i] { out[i].first = service_->Issue(ctx_, requests[i], out[i].second); });
    }
    for (auto& t : threads) {
      t.join();
    }
    std::string uid;
    int failed = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto& [err, result] = out[i];
      if (err) {
        ++failed;
        ADD_FAILURE() << requests[i].role_name << ": " << err.Message();
        continue;
      }
      uid = result.uid;
      const std::string own = BindingOf("alice", result.uid, ClusterGrant(requests[i].role_name));
      EXPECT_THAT(Lines(result), Contains("created ClusterRoleBinding \u2014/" + own));
      EXPECT_THAT(Lines(result), Not(Contains(HasSubstr("deleted ClusterRoleBinding"))));
      want.insert(result.credential.id);
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(ManagedBindingNames("alice").size(), static_cast<std::size_t>(c.issuers));
    const std::vector<std::string> ids = RecordedIDs("tessary-users", "alice");
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), want);
  }
}

}  // namespace
}  // namespace tessary::service
