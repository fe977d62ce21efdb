#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "issue_fixture.h"
#include "service/service.h"
#include "support/token_guard.h"

namespace tessary::service {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::json;
using ::testing::StartsWith;

constexpr const char* kRBAC = "/apis/rbac.authorization.k8s.io/v1";
using testing::kCRBs;
using testing::kTokenPath;

// Faults on the way: each test shows the partial result, the error and what
// stays on the cluster. The output file never survives a failure.
class IssueFaultTest : public testing::IssueTest {
 protected:
  testcluster::FaultRule Fault(std::string method, std::string path, int status) {
    testcluster::FaultRule rule;
    rule.method = std::move(method);
    rule.path = std::move(path);
    rule.status = status;
    return rule;
  }

  // No token the cluster minted shows in what an issuance leaves behind: its
  // error, its operation report and the request log. `minted` is how many
  // tokens the test expects, so the check never passes for want of one.
  void ExpectTokensNowhere(std::size_t minted, const Error& err, const Result& result) const {
    const std::vector<std::string> tokens = server_->IssuedTokens();
    EXPECT_EQ(tokens.size(), minted);
    std::string report;
    for (const std::string& line : Lines(result)) {
      report += line + "\n";
    }
    report += result.output + "\n" + result.credential.id + "\n" + result.credential.kubeconfig_user + "\n" +
              result.credential.subject + "\n";
    for (const std::string& token : tokens) {
      EXPECT_TRUE(testsupport::TokenNowhereElse(token, {{"the error", err.Message()},
                                                        {"the operation report", report},
                                                        {"the request log", RequestList()}}));
    }
  }

  bool Logged(const std::string& method, const std::string& path, int status) const {
    for (const auto& r : server_->Requests()) {
      if (r.method == method && r.path == path && r.status == status) {
        return true;
      }
    }
    return false;
  }
};

TEST_F(IssueFaultTest, NamespaceCreationRefused) {
  server_->AddFault(Fault("POST", "/api/v1/namespaces", 403));
  Result result;
  const Error err = service_->Issue(ctx_, Request("alice"), result);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Message(), StartsWith("ensure ServiceAccount namespace: "));
  EXPECT_TRUE(IsForbidden(err));
  const std::string path = OutputPath("alice");
  EXPECT_THAT(Lines(result), ElementsAre("created kubeconfig " + path + " reserved",  //
                                         "deleted kubeconfig " + path + " cleanup"));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(Exists("namespaces", "", "tessary-users"));
}

// Each step before the grants names itself in the error and leaves the
// output file removed.
TEST_F(IssueFaultTest, AccountStepsNameTheirFailure) {
  struct Case {
    const char* name;
    bool existingPlainAccount;  // an unlabelled ServiceAccount waits to be adopted
    testcluster::FaultRule fault;
    std::string prefix;
  };
  const Case cases[] = {
      {"namespace unreadable", false, Fault("GET", "/api/v1/namespaces/tessary-users", 500),
       "ensure ServiceAccount namespace: "},
      {"account creation refused", false,
       Fault("POST", "/api/v1/namespaces/tessary-users/serviceaccounts", 403), "ensure ServiceAccount: "},
      {"account unreadable", true,
       Fault("GET", "/api/v1/namespaces/tessary-users/serviceaccounts/alice", 500),
       "ensure ServiceAccount: "},
      {"adoption refused", true, Fault("PUT", "/api/v1/namespaces/tessary-users/serviceaccounts/alice", 403),
       "label existing ServiceAccount: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshCluster();
    if (c.existingPlainAccount) {
      Namespace("tessary-users");
      MustCreate("serviceaccounts", {{"metadata", {{"name", "alice"}, {"namespace", "tessary-users"}}}});
    }
    server_->AddFault(c.fault);
    Result result;
    const Error err = service_->Issue(ctx_, Request("alice", "none", ""), result);
    ASSERT_TRUE(err);
    EXPECT_THAT(err.Message(), StartsWith(c.prefix));
    const std::string path = OutputPath("alice");
    EXPECT_EQ(Lines(result).back(), "deleted kubeconfig " + path + " cleanup");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(server_->CountRequests("POST", "/api/v1/namespaces/tessary-users/serviceaccounts/alice/token"),
              0u);
  }
}

TEST_F(IssueFaultTest, SecondBindingRefusedLeavesTheFirst) {
  Options request = Request("alice");
  request.grants = std::vector<GrantSpec>{ClusterGrant("view"), NamespaceGrant("team-a", "Role", "reader")};
  const std::string roleBindings = std::string(kRBAC) + "/namespaces/team-a/rolebindings";
  testcluster::FaultRule dryRunPasses;  // the preflight's dry run goes through
  dryRunPasses.method = "POST";
  dryRunPasses.path = roleBindings;
  dryRunPasses.times = 1;
  server_->AddFault(dryRunPasses);
  server_->AddFault(Fault("POST", roleBindings, 403));

  Result result;
  const Error err = service_->Issue(ctx_, request, result);
  ASSERT_TRUE(err);
  const std::string view = BindingOf("alice", result.uid, ClusterGrant("view"));
  const std::string reader = BindingOf("alice", result.uid, NamespaceGrant("team-a", "Role", "reader"));
  const std::string readerID = reader.substr(std::string("tessary-alice-").size());
  const std::string failedStep = "ADD team-a \u00b7 Role/reader [" + readerID + "]";
  EXPECT_THAT(err.Message(), StartsWith("apply RBAC: " + failedStep + ": "));
  EXPECT_THAT(err.Message(), HasSubstr("; reload the account and review a new plan before retrying"));

  const std::string path = OutputPath("alice");
  EXPECT_THAT(
      Lines(result),
      ElementsAre("created kubeconfig " + path + " reserved", "created Namespace \u2014/tessary-users",
                  "created ServiceAccount tessary-users/alice", "created ClusterRoleBinding \u2014/" + view,
                  "deleted kubeconfig " + path + " cleanup"));
  ASSERT_TRUE(result.access_report);
  ASSERT_EQ(result.access_report->applied.size(), 1u);
  EXPECT_EQ(result.access_report->applied[0].grant.binding_name, view);
  EXPECT_EQ(result.access_report->failed, failedStep);
  EXPECT_TRUE(result.access_report->pending.empty());

  // What remains: the namespace, the account and the first binding; no token.
  EXPECT_TRUE(Exists("serviceaccounts", "tessary-users", "alice"));
  EXPECT_TRUE(Exists("clusterrolebindings", "", view));
  EXPECT_FALSE(Exists("rolebindings", "team-a", reader));
  EXPECT_EQ(server_->CountRequests("POST", kTokenPath), 0u);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The account cannot be read right after a binding was created for it: the
// binding exists, so the report lists it as done and the check as what
// failed, and the next issuance takes it over instead of tripping on it.
TEST_F(IssueFaultTest, AccountCheckAfterCreatingABindingFails) {
  Options request = Request("alice");
  request.grants = std::vector<GrantSpec>{ClusterGrant("view"), NamespaceGrant("team-a", "Role", "reader")};
  // The second create is the real one; the first is the dry run.
  auto created = HoldNth("POST", kCRBs, 2);
  Result result;
  Error err;
  std::thread issuer([&] { err = service_->Issue(ctx_, request, result); });
  const bool reached = created->WaitHeld();
  // The next read of the account is the check after the create.
  testcluster::FaultRule refused = Refuse("GET", "/api/v1/namespaces/tessary-users/serviceaccounts/alice",
                                          500, "InternalError", "etcd down");
  refused.times = 1;
  server_->AddFault(refused);
  created->Open();
  issuer.join();
  ASSERT_TRUE(reached);
  ASSERT_TRUE(err);
  const std::string view = BindingOf("alice", result.uid, ClusterGrant("view"));
  const std::string reader = BindingOf("alice", result.uid, NamespaceGrant("team-a", "Role", "reader"));
  EXPECT_EQ(err.Message(),
            "apply RBAC: binding created, but checking the account afterwards failed: etcd down; reload the "
            "account and review a new plan before retrying");
  const std::string path = OutputPath("alice");
  EXPECT_THAT(
      Lines(result),
      ElementsAre("created kubeconfig " + path + " reserved", "created Namespace \u2014/tessary-users",
                  "created ServiceAccount tessary-users/alice", "created ClusterRoleBinding \u2014/" + view,
                  "deleted kubeconfig " + path + " cleanup"));
  ASSERT_TRUE(result.access_report);
  const std::string viewStep = "ADD cluster-wide \u00b7 ClusterRole/view [" + view.substr(14) + "]";
  const std::string readerStep = "ADD team-a \u00b7 Role/reader [" + reader.substr(14) + "]";
  EXPECT_EQ(result.access_report->String(),
            "DONE " + viewStep + "\nFAILED CHECK account\nPENDING " + readerStep);
  EXPECT_TRUE(Exists("clusterrolebindings", "", view));
  EXPECT_FALSE(Exists("rolebindings", "team-a", reader));
  EXPECT_EQ(server_->CountRequests("POST", kTokenPath), 0u);

  Options again = request;
  again.output = OutputPath("alice-again");
  Result next;
  const Error retried = service_->Issue(ctx_, again, next);
  ASSERT_FALSE(retried) << retried.Message();
  EXPECT_THAT(Lines(next), ::testing::IsSupersetOf({"reused ClusterRoleBinding \u2014/" + view + " shared",
                                                    "created RoleBinding team-a/" + reader}));
  EXPECT_EQ(next.uid, result.uid);
}

TEST_F(IssueFaultTest, TokenRequestRefusedOrEmpty) {
  struct Case {
    std::string name;
    testcluster::FaultRule fault;
    std::string wantPrefix;
  };
  testcluster::FaultRule empty = Fault("POST", kTokenPath, 201);
  empty.body = json{{"kind", "TokenRequest"},
                    {"apiVersion", "authentication.k8s.io/v1"},
                    {"metadata", {{"name", "alice"}, {"namespace", "tessary-users"}}},
                    {"spec", {{"expirationSeconds", 86400}}},
                    {"status", {{"token", ""}, {"expirationTimestamp", "2030-01-01T00:00:00Z"}}}}
                   .dump();
  for (const Case& c : {Case{"refused", Fault("POST", kTokenPath, 500), "TokenRequest failed: "},
                        Case{"empty", empty, "TokenRequest returned an empty token"}}) {
    SCOPED_TRACE(c.name);
    server_->ClearFaults();
    server_->AddFault(c.fault);
    Options request = Request("alice");
    request.output = OutputPath("alice-" + c.name);
    Result result;
    const Error err = service_->Issue(ctx_, request, result);
    ASSERT_TRUE(err);
    EXPECT_THAT(err.Message(), StartsWith(c.wantPrefix));
    const std::vector<std::string> lines = Lines(result);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_THAT(lines[lines.size() - 2], ::testing::AnyOf(StartsWith("created ClusterRoleBinding"),
                                                          StartsWith("reused ClusterRoleBinding")));
    EXPECT_EQ(lines.back(), "deleted kubeconfig " + request.output + " cleanup");
    EXPECT_TRUE(result.credential.id.empty());
    EXPECT_FALSE(std::filesystem::exists(request.output));
    // The account and its grant stay; nothing was recorded.
    EXPECT_TRUE(
        Exists("clusterrolebindings", "", BindingOf("alice", result.uid, ClusterGrant("cluster-admin"))));
    EXPECT_TRUE(RecordedIDs("tessary-users", "alice").empty());
  }
}

TEST_F(IssueFaultTest, RecordingFailsBeforeTheFileIsWritten) {
  // A refusal that trying again would not change (a 500 is retried).
  server_->AddFault(Fault("PUT", "/api/v1/namespaces/tessary-users/serviceaccounts/alice", 403));
  Result result;
  const Error err = service_->Issue(ctx_, Request("alice", "none", ""), result);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Message(), StartsWith("record credential: "));
  const std::string path = OutputPath("alice");
  EXPECT_THAT(Lines(result), ElementsAre("created kubeconfig " + path + " reserved",
                                         "created Namespace \u2014/tessary-users",
                                         "created ServiceAccount tessary-users/alice",
                                         "issued TokenRequest tessary-users/alice/token",
                                         "deleted kubeconfig " + path + " cleanup"));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(result.output.empty());
  // The token exists and is valid, but it is in no history and in no file.
  EXPECT_FALSE(result.credential.id.empty());
  EXPECT_TRUE(RecordedIDs("tessary-users", "alice").empty());
  ExpectTokensNowhere(1, err, result);
}

// Every token that reaches a file is in the history first: while the
// recording is held, the reserved file is still empty, so a crash there
// leaves a recorded credential that nobody holds, never the reverse. A stop
// that arrives once the token exists waits for it to be recorded and
// written: no token is left that no history lists.
TEST_F(IssueFaultTest, TokenReachesTheFileOnlyAfterItWasRecorded) {
  struct Case {
    const char* name;
    bool cancelWhileRecording;
  };
  for (const Case& c : {Case{"uninterrupted", false}, Case{"cancelled after the token", true}}) {
    SCOPED_TRACE(c.name);
    FreshCluster();
    ASSERT_FALSE(HasFatalFailure());
    auto gate = std::make_shared<testcluster::Gate>();
    testcluster::FaultRule held;
    held.method = "PUT";
    held.path = "/api/v1/namespaces/tessary-users/serviceaccounts/alice";
    held.times = 1;
    held.hold = gate;
    server_->AddFault(held);
    auto [ctx, cancel] = Context::WithCancel(ctx_);
    Result result;
    Error err;
    std::thread issuer([&, ctx = ctx] { err = service_->Issue(ctx, Request("alice", "none", ""), result); });
    const bool reached = gate->WaitHeld();
    const std::string whileRecording = ReadFile(OutputPath("alice"));
    if (c.cancelWhileRecording) {
      cancel();
    }
    gate->Open();
    issuer.join();
    ASSERT_TRUE(reached);
    EXPECT_EQ(whileRecording, "") << "the token was in the file before it was recorded";
    ASSERT_FALSE(err) << err.Message();
    EXPECT_THAT(ReadFile(OutputPath("alice")), HasSubstr(result.credential.id));
    EXPECT_THAT(RecordedIDs("tessary-users", "alice"), ElementsAre(result.credential.id));
    ExpectTokensNowhere(1, err, result);
  }
}

// Bindings left behind by an earlier account of the same name already apply
// to a new one (RoleBindings match subjects by name): issuance in every mode
// stops before any grant or token exists and names them. Revoking the new
// account clears them, and issuance then goes through.
TEST_F(IssueFaultTest, BindingsOfAnEarlierAccountOfTheSameNameStopIssuance) {
  struct Case {
    std::string name;
    Options request;
  };
  for (const Case& c : {Case{"cluster grant", Request("alice", "cluster", "edit")},
                        Case{"no access", Request("alice", "none", "")}}) {
    SCOPED_TRACE(c.name);
    FreshCluster();
    Options earlier = Request("alice", "cluster", "view");
    earlier.grants = std::vector<GrantSpec>{ClusterGrant("view"), NamespaceGrant("team-a", "Role", "reader")};
    Result first;
    ASSERT_FALSE(service_->Issue(ctx_, earlier, first));
    ASSERT_TRUE(server_->Delete("serviceaccounts", "tessary-users", "alice"));
    const std::string view = BindingOf("alice", first.uid, ClusterGrant("view"));
    const std::string reader = BindingOf("alice", first.uid, NamespaceGrant("team-a", "Role", "reader"));
    ASSERT_TRUE(Exists("clusterrolebindings", "", view));
    std::filesystem::remove(OutputPath("alice"));
    server_->ClearRequests();

    Result result;
    const Error err = service_->Issue(ctx_, c.request, result);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "apply RBAC: binding " + view + " has stale account UID; binding " + reader +
                                 " has stale account UID; resolve their ownership before applying");
    const std::string path = OutputPath("alice");
    EXPECT_THAT(
        Lines(result),
        ElementsAre("created kubeconfig " + path + " reserved", "reused Namespace \u2014/tessary-users",
                    "created ServiceAccount tessary-users/alice", "deleted kubeconfig " + path + " cleanup"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(server_->CountRequests("POST", "/api/v1/namespaces/tessary-users/serviceaccounts/alice/token"),
              0u);
    EXPECT_EQ(server_->CountRequests("POST", std::string(kRBAC) + "/clusterrolebindings"), 0u);

    std::string deleted;
    ASSERT_FALSE(service_->RevokeAccount(ctx_, "tessary-users", "alice", "", deleted));
    EXPECT_FALSE(Exists("clusterrolebindings", "", view));
    EXPECT_FALSE(Exists("rolebindings", "team-a", reader));
    Result clean;
    EXPECT_FALSE(service_->Issue(ctx_, c.request, clean));
  }
}

// A binding with tessary's name labels but without the account's UID (made
// by hand, or by an older version) fits every account ever given that name.
// Issuance, with or without grants and for a new or an existing account,
// refuses it as it refuses a binding of an earlier account, and hands out no
// token that it would reach.
TEST_F(IssueFaultTest, BindingWithoutAccountUIDIsNotInherited) {
  struct Case {
    std::string name;
    bool existing;  // the account exists before the binding is made
    Options request;
  };
  const Case cases[] = {
      {"new account, no access", false, Request("legacy1", "none", "")},
      {"new account, a grant", false, Request("legacy1", "cluster", "view")},
      {"existing account, no access", true, Request("legacy1", "none", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshCluster();
    if (c.existing) {
      Options setup = Request("legacy1", "none", "");
      setup.output = OutputPath("legacy1-setup");
      Result first;
      ASSERT_FALSE(service_->Issue(ctx_, setup, first));
    }
    Binding("", "legacy1-admin", "ClusterRole", "cluster-admin",
            json::array({SASubject("tessary-users", "legacy1")}), ManagedLabels("legacy1"));
    server_->ClearRequests();

    Result result;
    const Error err = service_->Issue(ctx_, c.request, result);
    ASSERT_TRUE(err);
    EXPECT_EQ(
        err.Message(),
        "apply RBAC: binding legacy1-admin has stale account UID; resolve its ownership before applying");
    EXPECT_EQ(
        server_->CountRequests("POST", "/api/v1/namespaces/tessary-users/serviceaccounts/legacy1/token"), 0u);
    EXPECT_EQ(server_->CountRequests("POST", std::string(kRBAC) + "/clusterrolebindings"), 0u);
    EXPECT_EQ(Stored("clusterrolebindings", "", "legacy1-admin")["metadata"]["labels"],
              ManagedLabels("legacy1"))
        << "not adopted";
    EXPECT_FALSE(std::filesystem::exists(OutputPath("legacy1")));
  }
}

TEST_F(IssueFaultTest, FailedCleanupIsReportedWithTheCause) {
  testcluster::FaultRule heldRefusal = Fault("POST", kTokenPath, 500);
  heldRefusal.hold = std::make_shared<testcluster::Gate>();
  server_->AddFault(heldRefusal);
  const std::string path = OutputPath("alice");
  // While the token request is held, something that cannot be unlinked takes
  // the file's place.
  std::thread swapper([&] {
    if (heldRefusal.hold->WaitHeld()) {
      EXPECT_TRUE(std::filesystem::exists(path)) << "the file is reserved before the token is asked for";
      std::filesystem::remove(path);
      std::filesystem::create_directories(path + "/child");
    } else {
      ADD_FAILURE() << "the token request never reached the cluster";
    }
    heldRefusal.hold->Open();
  });
  Result result;
  const Error err = service_->Issue(ctx_, Request("alice", "none", ""), result);
  swapper.join();
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Message(), StartsWith("TokenRequest failed: "));
  EXPECT_THAT(err.Message(), HasSubstr("; remove incomplete output: remove " + path + ": Is a directory"));
  EXPECT_TRUE(err.Is(ErrorKind::kServerError)) << "the issuance error stays the cause";
  EXPECT_EQ(Lines(result).back(), "failed kubeconfig " + path + " cleanup");
}

// Another issuer creating the namespace and the account between our read and
// our create is no failure: both are reused.
TEST_F(IssueFaultTest, ToleratesAConcurrentCreator) {
  // Each create is held until the other issuer's object exists.
  auto namespaceCreate = HoldNth("POST", "/api/v1/namespaces");
  auto accountCreate = HoldNth("POST", "/api/v1/namespaces/tessary-users/serviceaccounts");
  std::thread other([&] {
    if (namespaceCreate->WaitHeld()) {
      EXPECT_TRUE(Logged("GET", "/api/v1/namespaces/tessary-users", 404));
      Namespace("tessary-users");
    } else {
      ADD_FAILURE() << "the namespace create never reached the cluster";
    }
    namespaceCreate->Open();
    if (accountCreate->WaitHeld()) {
      EXPECT_TRUE(Logged("GET", "/api/v1/namespaces/tessary-users/serviceaccounts/alice", 404));
      Account("tessary-users", "alice");
    } else {
      ADD_FAILURE() << "the account create never reached the cluster";
    }
    accountCreate->Open();
  });
  Result result;
  const Error err = service_->Issue(ctx_, Request("alice", "none", ""), result);
  other.join();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_THAT(Lines(result), ElementsAre("created kubeconfig " + OutputPath("alice") + " reserved",
                                         "reused Namespace \u2014/tessary-users",
                                         "reused ServiceAccount tessary-users/alice",
                                         "issued TokenRequest tessary-users/alice/token",
                                         "updated ServiceAccount tessary-users/alice credentials",
                                         "updated kubeconfig " + OutputPath("alice") + " written"));
  EXPECT_EQ(server_->CountRequests("POST", "/api/v1/namespaces"), 1u);
  EXPECT_EQ(server_->CountRequests("GET", "/api/v1/namespaces/tessary-users/serviceaccounts/alice"), 3u)
      << "read, read again after the lost create, recording";
}

// Two issuances for one account at once both succeed, and the history
// holds each credential exactly once, although the recordings collide.
TEST_F(IssueFaultTest, ConcurrentIssuancesAreBothRecordedOnce) {
  Result first;
  ASSERT_FALSE(service_->Issue(ctx_, Request("alice", "none", ""), first));
  ASSERT_FALSE(server_->InjectConflicts("serviceaccounts", "tessary-users", "alice", 2));

  std::atomic<int> ready{0};
  Result results[2];
  Error errors[2];
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      Options request = Request("alice", "none", "");
      request.output = OutputPath("alice-" + std::to_string(i));
      ++ready;
      while (ready.load() < 2) {
        std::this_thread::yield();
      }
      errors[i] = service_->Issue(ctx_, request, results[i]);
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  for (int i = 0; i < 2; ++i) {
    ASSERT_FALSE(errors[i]) << errors[i].Message();
    EXPECT_TRUE(std::filesystem::exists(results[i].output));
  }
  const std::vector<std::string> ids = RecordedIDs("tessary-users", "alice");
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()),
            (std::set<std::string>{first.credential.id, results[0].credential.id, results[1].credential.id}));
}

TEST_F(IssueFaultTest, TwoIssuancesCannotShareAnOutputPath) {
  // The first issuance is held at its token request, its file reserved.
  auto tokenRequest = HoldNth("POST", kTokenPath);
  Result results[2];
  Error errors[2];
  std::thread firstIssuer(
      [&] { errors[0] = service_->Issue(ctx_, Request("alice", "none", ""), results[0]); });
  const bool held = tokenRequest->WaitHeld();
  EXPECT_TRUE(held);
  EXPECT_TRUE(std::filesystem::exists(OutputPath("alice")));
  errors[1] = service_->Issue(ctx_, Request("alice", "none", ""), results[1]);
  tokenRequest->Open();
  firstIssuer.join();
  ASSERT_TRUE(held);
  ASSERT_FALSE(errors[0]) << errors[0].Message();
  ASSERT_TRUE(errors[1]);
  EXPECT_EQ(errors[1].Message(),
            "create output (choose a new path): open " + OutputPath("alice") + ": File exists");
  EXPECT_TRUE(results[1].operations.empty());
  // The winner's file is intact.
  EXPECT_THAT(ReadFile(OutputPath("alice")), HasSubstr(results[0].credential.id));
  ExpectTokensNowhere(1, errors[1], results[1]);
}

}  // namespace
}  // namespace tessary::service
