#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "issue_fixture.h"
#include "kube/transport_limits.h"
#include "service/service.h"

namespace tessary::service {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kAccountPath = "/api/v1/namespaces/tessary-users/serviceaccounts/alice";
using testing::kTokenPath;

// The server carries out a write and the connection then closes without the
// answer. The write is never sent a second time behind the caller's back: a
// second TokenRequest would mint a token nobody records, a second history
// update would fail after the first one stored the credential. The history
// update reads the account again instead and finds its record stored.
class LostReplyTest : public testing::IssueTest {
 protected:
  static testcluster::FaultRule DropReply(std::string method, std::string path) {
    testcluster::FaultRule rule;
    rule.method = std::move(method);
    rule.path = std::move(path);
    rule.drop_reply = true;
    rule.times = 1;
    return rule;
  }
};

TEST_F(LostReplyTest, WritesAreSentOnceAndTheLossIsReported) {
  struct Case {
    const char* method;
    const char* path;
    const char* error_prefix;  // empty: the issuance goes through
  };
  const Case cases[] = {
      {"POST", kTokenPath.c_str(), "TokenRequest failed: Post "},
      {"PUT", kAccountPath, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    std::filesystem::remove(OutputPath("alice"));
    server_->ClearRequests();
    server_->AddFault(DropReply(c.method, c.path));
    Result result;
    const Error err = service_->Issue(ctx_, Request("alice"), result);
    // The server logs the request after it has dropped the connection, so
    // the client may see the loss first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server_->CountRequests(c.method, c.path) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(server_->CountRequests(c.method, c.path), 1u) << RequestList();
    if (std::string(c.error_prefix).empty()) {
      ASSERT_FALSE(err) << err.Message();
      EXPECT_EQ(RecordedIDs("tessary-users", "alice").front(), result.credential.id);
      EXPECT_TRUE(std::filesystem::exists(OutputPath("alice")));
      continue;
    }
    ASSERT_TRUE(err) << RequestList();
    EXPECT_THAT(err.Message(), StartsWith(c.error_prefix));
    EXPECT_THAT(err.Message(), HasSubstr(kube::ReplyLostError().Message()));
    EXPECT_TRUE(err.Is(kube::ReplyLostError()));
    EXPECT_FALSE(std::filesystem::exists(OutputPath("alice")));
  }
}

// A read that met a dead connection is simply asked again.
TEST_F(LostReplyTest, ReadsAreAskedAgain) {
  ASSERT_FALSE(service_->RequireNamespace(ctx_, "team-a"));  // a warm connection to reuse
  testcluster::FaultRule rule;
  rule.method = "GET";
  rule.path = "/api/v1/namespaces/team-b";
  rule.drop = true;
  rule.times = 1;
  server_->AddFault(rule);
  server_->ClearRequests();
  EXPECT_FALSE(service_->RequireNamespace(ctx_, "team-b"));
  EXPECT_EQ(server_->CountRequests("GET", "/api/v1/namespaces/team-b"), 2u);
}

}  // namespace
}  // namespace tessary::service
