// The real API server or its etcd stops in the middle of an operation and
// starts again with the same state: the operation fails saying what it did,
// leaves nothing half done that a rerun cannot finish, and the rerun does.
// The operations run in-process through the service, whose client calls a
// hook before each request: the server is stopped exactly there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "service/access/access_plan.h"
#include "service/connection.h"
#include "service/records/access_report.h"
#include "service/records/issue_result.h"
#include "service/records/options.h"
#include "service/records/ownership.h"
#include "service/service.h"
#include "support/cluster_test.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

using RequestHook = std::function<void(std::string_view, std::string_view)>;

// A hook that runs `action` once, before the `nth` request (from 1) with
// `method` whose target (path and query) ends in `suffix`. Requests may come
// from several threads.
RequestHook Before(std::string method, std::string suffix, int nth, std::function<void()> action) {
  struct State {
    std::mutex mu;
    int seen = 0;
  };
  auto state = std::make_shared<State>();
  return [=](std::string_view m, std::string_view target) {
    if (m != method || target.size() < suffix.size() ||
        target.substr(target.size() - suffix.size()) != suffix) {
      return;
    }
    const std::lock_guard<std::mutex> lock(state->mu);
    if (++state->seen == nth) {
      action();
    }
  };
}

std::vector<std::string> IssueLines(const service::Result& result) {
  std::vector<std::string> out;
  for (const service::IssueOperation& op : result.operations) {
    out.push_back(op.action + " " + op.kind + " " + op.Target() + (op.detail.empty() ? "" : " " + op.detail));
  }
  return out;
}

class OutageTest : public testsupport::ClusterTest {
 protected:
  // A request that etcd cannot serve ends with the server's own answer, well
  // before the client's timeout.
  std::string RealApiserverFlags() const override { return "--request-timeout=2s"; }

  void SetUp() override {
    ClusterTest::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    if (!External()) {
      GTEST_SKIP() << "stops and starts a real API server and etcd (realcluster.sh test)";
    }
    SeedCluster();
  }

  // "apiserver" or "etcd"; each returns once done (a start: once the API
  // server is ready again).
  void Stop(const std::string& component) { EXPECT_EQ(real_->Control("stop " + component), ""); }
  void Start(const std::string& component) {
    ASSERT_EQ(real_->Control("start " + component), "");
    // Ready or not, a server whose storage has just come back can still reset
    // a request or two: the rerun starts once reads succeed three times in a
    // row (at most about a minute).
    int served = 0;
    for (int attempt = 0; attempt < 120 && served < 3; ++attempt) {
      if (GetObject("clusterroles", "", "view")) {
        ++served;
      } else {
        served = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
    }
    ASSERT_EQ(served, 3) << component << " came back, but the API server does not serve reads";
  }

  // The operator's service, its client calling `hook` before each request.
  std::unique_ptr<service::Service> Operator(RequestHook hook = nullptr) {
    service::ConnectOptions options;
    options.env.lookup = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    options.client.before_request = std::move(hook);
    auto connected = service::Connect(kubeconfig_, "", options);
    EXPECT_TRUE(connected) << connected.error().Message();
    return connected ? std::make_unique<service::Service>(std::move(*connected)) : nullptr;
  }

  // The issuance run again until the server serves it, at most ten times:
  // right after a restart, reads can come from the API server's cache while
  // etcd does not answer yet, and an operator would simply run it again.
  Error Rerun(service::Service& rerun, const service::Options& request, service::Result& done) {
    Error err;
    for (int attempt = 0; attempt < 10; ++attempt) {
      done = service::Result{};
      err = rerun.Issue(ctx_, request, done);
      if (!err) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return err;
  }

  service::Options Request(const std::string& username) const {
    service::Options o;
    o.username = username;
    o.namespace_name = "tessary-users";
    o.duration = "24h";
    o.mode = "cluster";
    o.role_name = "view";
    o.output = dir_ + "/" + username + ".kubeconfig";
    return o;
  }

  // The credential IDs recorded on the account, in stored order.
  std::vector<std::string> RecordedIDs(const std::string& username) const {
    std::vector<std::string> ids;
    const std::optional<nlohmann::json> account = GetObject("serviceaccounts", "tessary-users", username);
    EXPECT_TRUE(account) << username;
    if (!account) {
      return ids;
    }
    const nlohmann::json annotations = (*account)["metadata"].value("annotations", nlohmann::json::object());
    const auto it = annotations.find(std::string(service::kCredentialsAnnotation));
    if (it == annotations.end()) {
      return ids;
    }
    const nlohmann::json document = nlohmann::json::parse(it->get<std::string>());
    for (const nlohmann::json& item : document["items"]) {
      ids.push_back(item["id"]);
    }
    return ids;
  }

  tessary::Context ctx_ = tessary::Context::Background();
};

// Stopped before the TokenRequest: the account and its grant exist, no token
// does; the reserved file is removed and the report ends with that. The
// rerun reuses what was made and completes.
TEST_F(OutageTest, ApiServerStoppedBeforeTheTokenRequest) {
  const service::Options request = Request("alice");
  auto interrupted = Operator(
      Before("POST", "/namespaces/tessary-users/serviceaccounts/alice/token", 1, [&] { Stop("apiserver"); }));
  ASSERT_NE(interrupted, nullptr);
  service::Result result;
  const Error err = interrupted->Issue(ctx_, request, result);
  ASSERT_TRUE(err) << "the issuance went through a stopped server";
  EXPECT_THAT(err.Message(), StartsWith("TokenRequest failed: "));
  const std::vector<std::string> lines = IssueLines(result);
  EXPECT_THAT(lines, ::testing::Contains("created ServiceAccount tessary-users/alice"));
  EXPECT_THAT(lines, ::testing::Contains(StartsWith("created ClusterRoleBinding")));
  EXPECT_THAT(lines, ::testing::Not(::testing::Contains(StartsWith("issued TokenRequest"))));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "deleted kubeconfig " + request.output + " cleanup");
  EXPECT_FALSE(fs::exists(request.output));
  EXPECT_TRUE(result.credential.id.empty());

  Start("apiserver");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(RecordedIDs("alice").empty());
  auto rerun = Operator();
  ASSERT_NE(rerun, nullptr);
  service::Result done;
  const Error again = Rerun(*rerun, request, done);
  ASSERT_FALSE(again) << again.Message();
  EXPECT_THAT(IssueLines(done), ::testing::Contains("reused ServiceAccount tessary-users/alice"));
  EXPECT_THAT(IssueLines(done), ::testing::Contains(StartsWith("reused ClusterRoleBinding")));
  EXPECT_TRUE(fs::exists(request.output));
  EXPECT_EQ(RecordedIDs("alice"), std::vector<std::string>{done.credential.id});
}

// Stopped between the two bindings a plan adds: the report says which one
// was made and which failed; a new plan holds only the rest and applies it.
TEST_F(OutageTest, ApiServerStoppedBetweenTwoWritesOfAPlan) {
  service::Options account = Request("alice");
  account.mode = "none";
  account.role_name.clear();
  auto plain = Operator();
  ASSERT_NE(plain, nullptr);
  service::Result issued;
  const Error issueErr = plain->Issue(ctx_, account, issued);
  ASSERT_FALSE(issueErr) << issueErr.Message();

  const std::vector<service::GrantSpec> desired = {{"namespace", "team-a", "ClusterRole", "view"},
                                                   {"namespace", "team-b", "ClusterRole", "edit"}};
  // Only the writes themselves: the preflight's dry runs end in "?dryRun=All".
  auto interrupted = Operator(Before("POST", "/rolebindings", 2, [&] { Stop("apiserver"); }));
  ASSERT_NE(interrupted, nullptr);
  auto plan = interrupted->PlanAccess(ctx_, "tessary-users", "alice", "", desired);
  ASSERT_TRUE(plan) << plan.error().Message();
  ASSERT_EQ(plan->changes.size(), 2u) << plan->String();
  service::AccessReport report;
  const Error err = interrupted->ApplyAccess(ctx_, *plan, report);
  ASSERT_TRUE(err) << "the plan went through a stopped server";
  EXPECT_EQ(report.String(), "DONE " + plan->changes[0].String() + "\nFAILED " + plan->changes[1].String());
  EXPECT_EQ(report.applied, std::vector<service::AccessChange>{plan->changes[0]});

  Start("apiserver");
  ASSERT_FALSE(HasFatalFailure());
  auto rerun = Operator();
  ASSERT_NE(rerun, nullptr);
  auto rest = rerun->PlanAccess(ctx_, "tessary-users", "alice", "", desired);
  ASSERT_TRUE(rest) << rest.error().Message();
  ASSERT_EQ(rest->changes.size(), 1u) << rest->String();
  EXPECT_EQ(rest->changes[0].String(), plan->changes[1].String());
  EXPECT_EQ(rest->kept.size(), 1u) << rest->String();
  service::AccessReport finished;
  const Error again = rerun->ApplyAccess(ctx_, *rest, finished);
  ASSERT_FALSE(again) << again.Message();
  EXPECT_EQ(finished.String(), "DONE " + plan->changes[1].String());
  auto after = rerun->PlanAccess(ctx_, "tessary-users", "alice", "", desired);
  ASSERT_TRUE(after) << after.error().Message();
  EXPECT_TRUE(after->changes.empty()) << after->String();
}

// etcd stopped as the new credential is to be recorded: the API server
// answers the recording with its timeout until the recording gives up, the
// token reaches no file and the history holds nothing of it. With etcd back,
// the rerun records its own.
TEST_F(OutageTest, EtcdStoppedBeforeTheRecording) {
  const service::Options request = Request("alice");
  auto interrupted =
      Operator(Before("PUT", "/namespaces/tessary-users/serviceaccounts/alice", 1, [&] { Stop("etcd"); }));
  ASSERT_NE(interrupted, nullptr);
  ClearRequests();
  service::Result result;
  const Error err = interrupted->Issue(ctx_, request, result);
  ASSERT_TRUE(err) << "the recording went through without etcd";
  EXPECT_THAT(err.Message(), StartsWith("record credential: "));
  // The server itself answered the recording's requests; their retries may
  // outlast the issuance's deadline, whose error then ends it.
  std::size_t timedOut = 0;
  for (const testcluster::RequestRecord& r : Requests()) {
    timedOut += r.path == "/api/v1/namespaces/tessary-users/serviceaccounts/alice" && r.status == 504;
  }
  EXPECT_GE(timedOut, 1u) << RequestLogText();
  const std::vector<std::string> lines = IssueLines(result);
  EXPECT_THAT(lines, ::testing::Contains("issued TokenRequest tessary-users/alice/token"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "deleted kubeconfig " + request.output + " cleanup");
  EXPECT_FALSE(fs::exists(request.output));

  Start("etcd");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(RecordedIDs("alice").empty()) << "a credential was recorded that no file holds";
  auto rerun = Operator();
  ASSERT_NE(rerun, nullptr);
  service::Result done;
  const Error again = Rerun(*rerun, request, done);
  ASSERT_FALSE(again) << again.Message();
  EXPECT_TRUE(fs::exists(request.output));
  EXPECT_EQ(RecordedIDs("alice"), std::vector<std::string>{done.credential.id});
}

}  // namespace
}  // namespace tessary
