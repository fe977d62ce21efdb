#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "issue_fixture.h"
#include "service/service.h"

namespace tessary::service {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kAlicePath = "/api/v1/namespaces/tessary-users/serviceaccounts/alice";

// Once the TokenRequest succeeded, a passing failure of the server or the
// connection while the credential is recorded must not throw the token away:
// the recording is tried again. Failures that would only repeat are not.
class RecordingRetryTest : public testing::IssueTest {
 protected:
  // The statuses the cluster answered to `method` on alice's ServiceAccount,
  // in order (0: the connection was dropped).
  std::vector<int> Statuses(const std::string& method) const {
    std::vector<int> out;
    for (const auto& r : server_->Requests()) {
      if (r.method == method && r.path == kAlicePath) {
        out.push_back(r.status);
      }
    }
    return out;
  }

  static testcluster::FaultRule Once(std::string method, int status) {
    testcluster::FaultRule rule;
    rule.method = std::move(method);
    rule.path = kAlicePath;
    rule.status = status;
    rule.times = 1;
    return rule;
  }
  // Lets the first `n` matching requests through untouched.
  static testcluster::FaultRule Pass(std::string method, int n) {
    testcluster::FaultRule rule;
    rule.method = std::move(method);
    rule.path = kAlicePath;
    rule.times = n;
    return rule;
  }
};

TEST_F(RecordingRetryTest, PassingFailuresAreRetriedAndOthersEndTheIssuance) {
  testcluster::FaultRule tooMany = Once("PUT", 429);
  tooMany.headers = {{"Retry-After", "1"}};
  testcluster::FaultRule dropped = Once("PUT", 0);
  dropped.drop = true;
  testcluster::FaultRule storedButLost = Once("PUT", 0);
  storedButLost.drop_reply = true;

  struct Case {
    std::string name;
    // The account is new: its first GET is issuance's own, the rest the recording's.
    std::vector<testcluster::FaultRule> faults;
    bool ok;
    std::vector<int> gets;
    std::vector<int> puts;
    std::string error;  // what the error starts with after "record credential: "
  };
  const Case cases[] = {
      {"history read 500", {Pass("GET", 1), Once("GET", 500)}, true, {404, 500, 200}, {200}, ""},
      {"history write 503", {Once("PUT", 503)}, true, {404, 200, 200}, {503, 200}, ""},
      {"history write 429 with Retry-After", {tooMany}, true, {404, 200, 200}, {429, 200}, ""},
      {"connection dropped before the write", {dropped}, true, {404, 200, 200}, {0, 200}, ""},
      // The re-read finds this very record: done, not a duplicate, not written twice.
      {"write stored but its answer lost", {storedButLost}, true, {404, 200, 200}, {0}, ""},
      {"write forbidden", {Once("PUT", 403)}, false, {404, 200}, {403}, "injected fault"},
      {"write invalid", {Once("PUT", 422)}, false, {404, 200}, {422}, "injected fault"},
      {"account gone", {Pass("GET", 1), Once("GET", 404)}, false, {404, 404}, {}, "injected fault"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshCluster();
    for (const testcluster::FaultRule& fault : c.faults) {
      server_->AddFault(fault);
    }
    Result result;
    const auto started = std::chrono::steady_clock::now();
    const Error err = service_->Issue(ctx_, Request("alice", "none", ""), result);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(Statuses("GET"), c.gets) << RequestList();
    EXPECT_EQ(Statuses("PUT"), c.puts) << RequestList();
    EXPECT_EQ(server_->CountRequests("POST", testing::kTokenPath), 1u);
    const std::string path = OutputPath("alice");
    if (c.ok) {
      ASSERT_FALSE(err) << err.Message();
      EXPECT_THAT(RecordedIDs("tessary-users", "alice"), ElementsAre(result.credential.id));
      EXPECT_THAT(ReadFile(path), HasSubstr(result.credential.id));
      EXPECT_EQ(Lines(result).back(), "updated kubeconfig " + path + " written");
    } else {
      ASSERT_TRUE(err);
      EXPECT_THAT(err.Message(), StartsWith("record credential: " + c.error));
      EXPECT_TRUE(RecordedIDs("tessary-users", "alice").empty());
      EXPECT_FALSE(std::filesystem::exists(path));
    }
    if (c.name == "history write 429 with Retry-After") {
      EXPECT_GE(took, 1s) << "the server's pause is kept, not the shorter backoff";
    }
  }
}

// A pause the server asks for that outlasts what the issuance may still take
// ends it at once, with the server's own error rather than a deadline.
TEST_F(RecordingRetryTest, RetryAfterBeyondTheDeadlineEndsAtOnce) {
  struct Case {
    std::string name;
    std::chrono::seconds callerDeadline;  // 0: none, the finishing limit applies
  };
  for (const Case& c : {Case{"caller's deadline", 60s}, Case{"finishing limit", 0s}}) {
    SCOPED_TRACE(c.name);
    FreshCluster();
    testcluster::FaultRule busy;
    busy.method = "PUT";
    busy.path = kAlicePath;
    busy.status = 429;
    busy.headers = {{"Retry-After", "3600"}};
    server_->AddFault(busy);
    Context ctx = ctx_;
    Context::CancelFunc stop = [] {};
    if (c.callerDeadline.count() > 0) {
      std::tie(ctx, stop) = Context::WithTimeout(ctx_, c.callerDeadline);
    }
    Result result;
    const Error err = service_->Issue(ctx, Request("alice", "none", ""), result);
    stop();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "record credential: injected fault");
    EXPECT_FALSE(IsCanceled(err));
    EXPECT_THAT(Statuses("PUT"), ElementsAre(429));
    EXPECT_FALSE(std::filesystem::exists(OutputPath("alice")));
  }
}

}  // namespace
}  // namespace tessary::service
