// A closed terminal or a dropped SSH session (SIGHUP) while `tessary issue`
// runs: the program stops the way Ctrl+C stops it, so no reserved file is
// left empty behind it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "service/records/ownership.h"
#include "support/cluster_test.h"
#include "support/process.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The value of `field` in /proc/<pid>/status.
std::string StatusField(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) {
      const std::size_t start = line.find_first_not_of(" \t", field.size() + 1);
      return start == std::string::npos ? "" : line.substr(start);
    }
  }
  return "";
}

bool Pending(pid_t pid, int signo) {
  for (const char* field : {"SigPnd", "ShdPnd"}) {
    const std::string mask = StatusField(pid, field);
    if (!mask.empty() && ((std::stoull(mask, nullptr, 16) >> (signo - 1)) & 1U) != 0) {
      return true;
    }
  }
  return false;
}

// Sends `signo` and returns once it no longer waits to be delivered: its
// handler has run, or it has ended the process.
bool Deliver(pid_t pid, int signo) {
  if (::kill(pid, signo) != 0) {
    return false;
  }
  for (int i = 0; i < 1000000; ++i) {
    if (StatusField(pid, "State").rfind('Z', 0) == 0 || !Pending(pid, signo)) {
      return true;
    }
    std::this_thread::yield();
  }
  return false;
}

// Waits for a child: its exit status, or 128 + the signal that ended it.
int Wait(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) {
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class IssueHangupTest : public testsupport::ClusterTest {
 protected:
  void SetUp() override {
    ClusterTest::SetUp();
    if (!HasFatalFailure() && External()) {
      GTEST_SKIP() << "needs the test cluster's gates";
    }
  }

  // Starts `tessary issue` for alice without grants, writing to File().
  pid_t StartIssue() const {
    return testsupport::StartProcess(
        {TESSARY_BINARY, "issue", "--username", "alice", "--access", "none", "--output", File(),
         "--kubeconfig", kubeconfig_},
        {"HOME=" + dir_ + "/home", "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TZ=UTC"}, LogPath());
  }

  std::shared_ptr<testcluster::Gate> Hold(const std::string& method, const std::string& path) {
    testcluster::FaultRule held;
    held.method = method;
    held.path = path;
    held.times = 1;
    held.hold = std::make_shared<testcluster::Gate>(std::chrono::seconds(60));
    server_->AddFault(held);
    return held.hold;
  }

  std::string Log() const { return testsupport::ReadFile(LogPath()); }

  std::string File() const { return dir_ + "/alice.kubeconfig"; }
  std::string LogPath() const { return dir_ + "/issue.log"; }
};

TEST_F(IssueHangupTest, BeforeTheTokenTheReservedFileIsRemoved) {
  auto gate = Hold("POST", "/api/v1/namespaces/tessary-users/serviceaccounts/alice/token");
  const pid_t pid = StartIssue();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(gate->WaitHeld(1, std::chrono::seconds(30))) << Log();
  ASSERT_TRUE(fs::exists(File())) << "reserved before the token is asked for";
  ASSERT_TRUE(Deliver(pid, SIGHUP));
  // The program stops its request itself; the held one is never answered to it.
  const int status = Wait(pid);
  gate->Open();
  EXPECT_EQ(status, 1) << Log();
  EXPECT_THAT(Log(), HasSubstr("Error: TokenRequest failed: "));
  EXPECT_THAT(Log(), HasSubstr("context canceled"));
  EXPECT_FALSE(fs::exists(File()));
}

TEST_F(IssueHangupTest, WithTheTokenTheCredentialIsRecordedAndWritten) {
  auto gate = Hold("PUT", "/api/v1/namespaces/tessary-users/serviceaccounts/alice");
  const pid_t pid = StartIssue();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(gate->WaitHeld(1, std::chrono::seconds(30))) << Log();
  ASSERT_TRUE(Deliver(pid, SIGHUP));
  gate->Open();
  const int status = Wait(pid);
  EXPECT_EQ(status, 0) << Log();
  struct stat st {};
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600U);
  // The file holds the credential that the history lists.
  auto account = GetObject("serviceaccounts", "tessary-users", "alice");
  ASSERT_TRUE(account);
  const nlohmann::json annotations = (*account)["metadata"].value("annotations", nlohmann::json::object());
  const auto history = annotations.find(std::string(service::kCredentialsAnnotation));
  ASSERT_NE(history, annotations.end()) << account->dump();
  const nlohmann::json items = nlohmann::json::parse(history->get<std::string>())["items"];
  ASSERT_EQ(items.size(), 1U);
  const std::string written = testsupport::ReadFile(File());
  EXPECT_THAT(written, HasSubstr("token: "));
  EXPECT_THAT(written, HasSubstr(items[0]["id"].get<std::string>()));
}

}  // namespace
}  // namespace tessary
