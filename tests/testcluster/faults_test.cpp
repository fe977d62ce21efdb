/*
 * Checks the test cluster's means of provoking failures: rules that answer with a status, drop,
 * delay or hold matching requests, injected update conflicts, and the request log. A test adds a
 * rule to the server, sends requests through the client and reads the log to see what the server
 * made of them. Rules with a count are used up by matching requests, so the order of requests
 * decides which one is hit. Two tests need a second thread, because their request blocks until the
 * main thread acts.
 */
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "cluster_fixture.h"

namespace tessary::testcluster {
namespace {

using nlohmann::json;

// Fills in what a request is matched by; the caller sets the effect and, where wanted, a count. An
// empty method matches a POST as well as a GET.
FaultRule Fault(std::string method, std::string path) {
  FaultRule rule;
  rule.method = std::move(method);
  rule.path = std::move(path);
  return rule;
}

class FaultsTest : public ClusterTest {
 protected:
  void SetUp() override {
    // Has to come first, since the helpers below create their objects on the running server.
    // Objects made this way do not count as requests in the log.
    ClusterTest::SetUp();
    Namespace("team");
    ServiceAccount("team", "alice");
  }
};

TEST(GlobTest, StarCrossesSlashes) {
  EXPECT_TRUE(GlobMatch("/api/v1/namespaces/*/serviceaccounts", "/api/v1/namespaces/team/serviceaccounts"));
  EXPECT_TRUE(GlobMatch("*/token", "/api/v1/namespaces/team/serviceaccounts/alice/token"));
  EXPECT_TRUE(GlobMatch("*", "/"));
  // The pattern must cover the whole path, not just its beginning. A "?" stands for a single
  // character.
  EXPECT_FALSE(GlobMatch("/api/v1/namespaces", "/api/v1/namespaces/team"));
  EXPECT_TRUE(GlobMatch("/api/v?", "/api/v1"));
}

TEST_F(FaultsTest, StatusFaultsAnswerAStatusForTheirRequestsOnly) {
  FaultRule unavailable = Fault("POST", "*/token");
  unavailable.status = 503;
  // The first two matching requests use up the rule, so the third reaches the real handler and
  // gets 201.
  unavailable.times = 2;
  server_->AddFault(unavailable);
  const std::string token = "/api/v1/namespaces/team/serviceaccounts/alice/token";
  for (int i = 0; i < 2; ++i) {
    const Reply r = admin_->Post(token, json::object());
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body["kind"], "Status");
    EXPECT_EQ(r.body["reason"], "ServiceUnavailable");
    EXPECT_EQ(r.body["code"], 503);
  }
  EXPECT_EQ(admin_->Post(token, json::object()).status, 201) << "the fault was used up";
  EXPECT_EQ(admin_->Get("/api/v1/namespaces/team/serviceaccounts/alice").status, 200);

  // Allowed and denied at once is an odd answer, and the exact text comparison below shows that
  // the server passes it on unchanged.
  const std::string body = R"({"kind":"SubjectAccessReview","status":{"allowed":true,"denied":true}})";
  FaultRule answer = Fault("", "/apis/authorization.k8s.io/v1/subjectaccessreviews");
  answer.status = 201;
  answer.body = body;
  server_->AddFault(answer);
  const Reply custom = admin_->Post("/apis/authorization.k8s.io/v1/subjectaccessreviews", json::object());
  EXPECT_EQ(custom.status, 201);
  EXPECT_EQ(custom.text, body);
  EXPECT_EQ(admin_->Post("/apis/authorization.k8s.io/v1/subjectaccessreviews", json::object()).text, body)
      << "a fault without a count stays";
  server_->ClearFaults();
  // An empty review is rejected with 422 by the real handler, which proves the rule is gone.
  EXPECT_EQ(admin_->Post("/apis/authorization.k8s.io/v1/subjectaccessreviews", json::object()).status, 422);
}

TEST_F(FaultsTest, DroppedConnectionGivesNoAnswer) {
  FaultRule drop = Fault("GET", "/api/v1/namespaces/team/serviceaccounts/alice");
  drop.drop = true;
  drop.times = 1;
  server_->AddFault(drop);
  const Reply dropped = admin_->Get("/api/v1/namespaces/team/serviceaccounts/alice");
  EXPECT_EQ(dropped.status, 0);
  EXPECT_EQ(admin_->Get("/api/v1/namespaces/team/serviceaccounts/alice").status, 200);
  const auto log = server_->Requests();
  ASSERT_GE(log.size(), 2u);
  // The dropped request is the last but one entry, because the successful GET was logged after it.
  EXPECT_EQ(log[log.size() - 2].status, 0) << "the log shows the dropped request without a status";
}

// The request takes effect, yet the client never learns it: the case a
// client must not paper over by sending the request again.
TEST_F(FaultsTest, DroppedReplyCarriesOutTheRequestWithoutAnAnswer) {
  FaultRule lost = Fault("POST", "/api/v1/namespaces/team/serviceaccounts");
  lost.drop_reply = true;
  lost.times = 1;
  server_->AddFault(lost);
  const Reply dropped =
      admin_->Post("/api/v1/namespaces/team/serviceaccounts", {{"metadata", {{"name", "bob"}}}});
  // To the client this looks the same as a dropped connection. The GET that follows shows the
  // difference: bob exists.
  EXPECT_EQ(dropped.status, 0);
  EXPECT_EQ(admin_->Get("/api/v1/namespaces/team/serviceaccounts/bob").status, 200);
  // A count of one shows that nothing sent the request again behind the test's back. It also shows
  // that a request whose reply was lost is still logged.
  EXPECT_EQ(server_->CountRequests("POST", "/api/v1/namespaces/team/serviceaccounts"), 1u);
}

TEST_F(FaultsTest, DelayHoldsTheAnswer) {
  FaultRule slow = Fault("", "/version");
  slow.delay = std::chrono::milliseconds(300);
  slow.times = 1;
  server_->AddFault(slow);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(admin_->Get("/version").status, 200) << "a delay alone lets the request through";
  // Only a lower bound is checked, so a slow machine cannot fail the test, and the steady clock is
  // not moved by changes to the system time.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(FaultsTest, GateHoldsARequestUntilOpened) {
  auto gate = std::make_shared<Gate>();
  FaultRule held = Fault("GET", "/api/v1/namespaces/team/serviceaccounts/alice");
  held.hold = gate;
  // With a count of one, the rule holds the thread's request and lets the main thread's identical
  // one pass.
  held.times = 1;
  server_->AddFault(held);
  int status = 0;
  std::thread caller([&] {
    // The thread has its own client because the main thread uses admin_ while this request is
    // still blocked.
    TestClient c(*server_, server_->AdminToken());
    status = c.Get("/api/v1/namespaces/team/serviceaccounts/alice").status;
  });
  // Waits until the thread's request is at the gate. Without this the main thread's GET could
  // arrive first, take the rule and be held itself.
  ASSERT_TRUE(gate->WaitHeld());
  EXPECT_EQ(admin_->Get("/api/v1/namespaces/team/serviceaccounts/alice").status, 200)
      << "the rule was used up by the held request; others pass";
  // A request enters the log when it is finished, so just the main thread's GET counts here; the
  // held one makes it 2 after the gate opens.
  EXPECT_EQ(server_->CountRequests("GET", "/api/v1/namespaces/team/serviceaccounts/alice"), 1u)
      << "the held request is not answered yet";
  gate->Open();
  // Joining before status is read makes the plain int safe to share between the two threads.
  caller.join();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(server_->CountRequests("GET", "/api/v1/namespaces/team/serviceaccounts/alice"), 2u);
}

TEST_F(FaultsTest, GateLetsGoAfterItsBound) {
  FaultRule held = Fault("", "/version");
  // The bound belongs to the gate, not to the rule. The rule has no count, so it would hold
  // further requests to this path as well.
  held.hold = std::make_shared<Gate>(std::chrono::milliseconds(200));
  server_->AddFault(held);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(admin_->Get("/version").status, 200) << "a gate nobody opens holds only until its bound";
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  // Asks for two held requests without waiting. A single request was sent, so the answer is false.
  EXPECT_FALSE(held.hold->WaitHeld(2, std::chrono::milliseconds(0)));
}

TEST_F(FaultsTest, InjectedConflictsHitTheNextUpdatesOfOneObject) {
  // The result is false when the conflicts were set up, so a true value ends the test here.
  ASSERT_FALSE(server_->InjectConflicts("serviceaccounts", "team", "alice", 2));
  ServiceAccount("team", "bob");
  const std::string alice = "/api/v1/namespaces/team/serviceaccounts/alice";
  const json patch = {{"metadata", {{"labels", {{"try", "1"}}}}}};
  // The two injected conflicts are spent in this loop, which is why the same patch succeeds at the
  // end of the test.
  for (int i = 0; i < 2; ++i) {
    const Reply r = admin_->Patch(alice, patch);
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(r.Message(),
              "Operation cannot be fulfilled on serviceaccounts \"alice\": the object has been modified; "
              "please apply your changes to the latest version and try again");
  }
  EXPECT_EQ(admin_->Patch("/api/v1/namespaces/team/serviceaccounts/bob", patch).status, 200)
      << "other objects";
  EXPECT_EQ(admin_->Get(alice).status, 200) << "reads";
  EXPECT_EQ(admin_->Patch(alice, patch).status, 200);
}

TEST_F(FaultsTest, RequestLogCountsRoundTrips) {
  // Starts from an empty log, so the entries can be addressed by index below.
  server_->ClearRequests();
  admin_->Get("/api/v1/namespaces/team/serviceaccounts/alice");
  admin_->Get("/api/v1/namespaces/team/serviceaccounts/ghost");
  ClientWithToken("bogus").Get("/api/v1/namespaces");
  admin_->Post("/api/v1/namespaces/team/serviceaccounts?dryRun=All", {{"metadata", {{"name", "x"}}}});

  const auto log = server_->Requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].path, "/api/v1/namespaces/team/serviceaccounts/alice");
  EXPECT_EQ(log[0].user, "admin");
  EXPECT_EQ(log[0].status, 200);
  EXPECT_EQ(log[1].status, 404);
  // A token the server does not know leaves the user empty, but the request is logged all the
  // same.
  EXPECT_EQ(log[2].user, "");
  EXPECT_EQ(log[2].status, 401);
  EXPECT_EQ(log[3].query, "dryRun=All");
  EXPECT_LE(log[0].time, log[3].time);

  EXPECT_EQ(server_->CountRequests(), 4u);
  EXPECT_EQ(server_->CountRequests("GET"), 3u);
  // Counts alice and ghost, since a 404 is a request too. The namespaces list lacks the
  // serviceaccounts part, and the POST has another method.
  EXPECT_EQ(server_->CountRequests("GET", "/api/v1/namespaces/*/serviceaccounts/*"), 2u);
  EXPECT_EQ(server_->CountRequests("POST", "*/serviceaccounts"), 1u);
  server_->ClearRequests();
  EXPECT_EQ(server_->CountRequests(), 0u);
}

TEST_F(FaultsTest, StopEndsAWatchAndIdleConnections) {
  // A watch that would run for minutes, and a keep-alive connection, must not hold Stop.
  // Stop comes once the first events arrived: the server is then inside the watch.
  std::promise<void> streaming;
  // Written by the watcher thread and read here only after the join, so it needs no lock.
  std::string received;
  std::thread watcher([&] {
    TestClient c(*server_, server_->AdminToken());
    bool first = true;
    c.Stream("/api/v1/namespaces?watch=true&timeoutSeconds=600", [&](std::string_view chunk) {
      received += chunk;
      // True for the first chunk only. Setting a promise a second time would throw.
      if (std::exchange(first, false)) {
        streaming.set_value();
      }
    });
  });
  // The result is kept and asserted after the join. A fatal check here would return while the
  // thread still runs, and destroying a joinable thread ends the whole program.
  const bool watching =
      streaming.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  const auto start = std::chrono::steady_clock::now();
  // Breaks off the watch, which lets the join return. TearDown calls Stop once more, so a second
  // call has to be harmless.
  server_->Stop();
  watcher.join();
  // Far below the 600 seconds the watch asked for and the client's read timeout of 20, so neither
  // of them can be what ended it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  ASSERT_TRUE(watching) << "the watch never started";
  EXPECT_NE(received.find(R"("type":"ADDED")"), std::string::npos) << received;
}

}  // namespace
}  // namespace tessary::testcluster
