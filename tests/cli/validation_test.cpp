// The checks each command runs before it contacts a cluster: their order and their messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "cli/frame.h"
#include "cli/issue_warnings.h"
#include "core/format.h"
#include "run_helper.h"
#include "support/files.h"

namespace tessary::cli {
namespace {

using testing::RunArgs;
using testing::ScopedEnv;

// Builds the message for a name that is empty or has a wrong character. Usernames and namespaces
// share the wording, so the quoted name is what tells which of two bad values was reported. A name
// that is too long ends differently; the revoke test spells that one out.
std::string LabelError(const std::string& name) {
  return Sprintf(
      "%q must be a DNS-1123 label (lowercase letters, digits or hyphens, max 63): a lowercase RFC 1123 "
      "label must "
      "consist of lower case alphanumeric characters or '-', and must start and end with an alphanumeric "
      "character "
      "(e.g. 'my-name',  or '123-abc', regex used for validation is '[a-z0-9]([-a-z0-9]*[a-z0-9])?')",
      name);
}

// Every local check passed and the command tried to connect (there is no cluster in these tests).
const std::string kReached = testing::kConnectFailed;
// One message covers a duration that is too short, negative or not a whole number of seconds.
const std::string kDuration = "duration must be a whole number of seconds, at least 10m (for example 24h)";

// The error is the complete message, except for kReached, which stands for any message that begins
// with it.
struct ValidationCase {
  std::vector<std::string> args;
  std::string error;
};

// Runs each command line without a cluster and compares the error. A row with several bad values
// fixes the order of the checks, because only the first failure is reported.
void ExpectErrors(const std::vector<ValidationCase>& cases) {
  for (const ValidationCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Must be in place before RunArgs, which would otherwise find the real kubeconfig. A
    // --kubeconfig flag takes the place of the KUBECONFIG variable, so a row that passes one has
    // to name a file that does not exist.
    testing::NoCluster no_cluster;
    const testing::RunResult r = RunArgs(c.args);
    if (c.error == kReached) {
      // Only the beginning is compared, as the rest of the message gives the cause of the failed
      // connection.
      EXPECT_EQ(r.err.Message().rfind(kReached, 0), 0u) << r.err.Message();
    } else {
      EXPECT_EQ(r.err.Message(), c.error);
    }
    // Local checks print nothing; the entry prints the error line.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err_text, "");
  }
}

// The order is username, namespace, duration, access mode, then the role details of that mode.
// "Alice" with a duration of 1m reports the name, and 9m59s with the mode "bogus" reports the
// duration.
TEST(IssueValidationTest, OrderAndMessages) {
  // Without --output the default path is derived from HOME, and that happens before the other
  // checks. A fixed absolute value keeps these rows independent of the environment they run in.
  ScopedEnv env({{"HOME", "/home/op"}});
  // At the limits, 9m59s is 599 seconds and too short, 10m500ms is long enough but not whole, and
  // 10m passes. An empty role reads "ClusterRole is required" in the default cluster mode, "role
  // is required" in role mode, and is accepted with "none".
  ExpectErrors({
      {{"issue"}, LabelError("")},
      {{"issue", "--username", "Alice", "--duration", "1m"}, LabelError("Alice")},
      {{"issue", "--username", "alice", "--namespace", "-users", "--duration", "1m"}, LabelError("-users")},
      {{"issue", "--username", "alice", "--duration", "9m59s", "--access", "bogus"}, kDuration},
      {{"issue", "--username", "alice", "--duration", "10m500ms"}, kDuration},
      {{"issue", "--username", "alice", "--duration", "-24h"}, kDuration},
      {{"issue", "--username", "alice", "--access", "bogus"},
       "access mode must be cluster, namespace, role, or none"},
      {{"issue", "--username", "alice", "--access", "namespace"}, LabelError("")},
      {{"issue", "--username", "alice", "--access", "role", "--role-namespace", "team-a", "--role", ""},
       "role is required"},
      {{"issue", "--username", "alice", "--role="}, "ClusterRole is required"},
      // The role namespace does not matter for cluster access.
      {{"issue", "--username", "alice", "--role-namespace", "Not Valid"}, kReached},
      {{"issue", "--username", "alice", "--access", "none", "--role", ""}, kReached},
      {{"issue", "--username", "alice", "--access", "role", "--role-namespace", "team-a", "--role", "reader",
        "--duration", "10m", "--insecure-skip-tls-verify", "--server", "https://x"},
       kReached},
      {{"--kubeconfig", "/k", "issue", "--lang", "ja", "--username", "bob", "--output", "/tmp/b.kubeconfig"},
       kReached},
  });
}

// "Alice" is an invalid name, yet the first row reports the home directory: the default output
// path is worked out before the names are checked.
TEST(IssueValidationTest, DefaultOutputPathComesFirst) {
  {
    // A null value removes the variable. The block ends this setting before the next one gives
    // HOME a relative path.
    ScopedEnv env({{"HOME", nullptr}});
    ExpectErrors({
        {{"issue", "--username", "Alice"},
         "determine home directory (specify an output path): $HOME is not defined"},
        // With an explicit output the home directory is not needed.
        {{"issue", "--username", "Alice", "--output", "/tmp/a"}, LabelError("Alice")},
        {{"issue", "--username", "alice", "--output", "/tmp/a"}, kReached},
    });
  }
  ScopedEnv env({{"HOME", "relative/home"}});
  ExpectErrors(
      {{{"issue", "--username", "alice"}, "home directory must be absolute (specify an output path)"}});
}

// An explicitly empty --namespace is an error, while leaving the flag out uses its default and
// passes. The name of 64 letters has only valid characters and is one over the limit of 63, so it
// gets the length message and not the one about the pattern.
TEST(RevokeValidationTest, UsernameThenNamespace) {
  ExpectErrors({
      {{"revoke"}, LabelError("")},
      {{"revoke", "--username", "U", "--namespace", "N"}, LabelError("U")},
      {{"revoke", "--username", "alice", "--namespace", "N"}, LabelError("N")},
      {{"revoke", "--username", "alice", "--namespace", ""}, LabelError("")},
      {{"revoke", "--username", std::string(64, 'a')},
       Sprintf("%q must be a DNS-1123 label (lowercase letters, digits or hyphens, max 63): must be no more "
               "than 63 "
               "characters",
               std::string(64, 'a'))},
      {{"revoke", "--username", "alice"}, kReached},
      {{"revoke", "--username", "alice", "--namespace", "team-a", "--context", "prod"}, kReached},
  });
}

// "Anything" has a capital letter and would be refused by issue or revoke. Here the namespace is
// only a filter, so it gets as far as the connection.
TEST(ListValidationTest, NothingToCheckBeforeConnecting) {
  ExpectErrors({
      {{"list"}, kReached},
      {{"list", "--namespace", "Anything", "--credentials"}, kReached},
      {{"list", "--credentials=false", "--context", "x", "--kubeconfig", "/nonexistent"}, kReached},
  });
}

// Provides a readable access file for plan and apply. Its directory also serves for the failing
// cases: a missing file inside it, and the directory itself given as the file.
class AccessValidationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path would put the file at /access.yaml in the root directory. A fatal failure in
    // SetUp also keeps the test body from running.
    ASSERT_NE(tmp_.path(), "");
    dir_ = tmp_.path();
    file_ = dir_ + "/access.yaml";
    // The unnamed stream is closed at the end of this statement, so the content is on disk before
    // a command reads it.
    std::ofstream(file_) << "grants: []\n";
  }

  testsupport::TempDir tmp_;
  std::string dir_;
  std::string file_;
};

// Unlike issue and revoke, access commands check the namespace before the username: "Team" with
// "Bob" reports "Team".
TEST_F(AccessValidationTest, OrderAndMessages) {
  const std::string exactly_one = "choose exactly one of --cluster-role and --role";
  // The default scope is namespace, so a grant with only --cluster-role fails on its empty target
  // namespace. A replace without flags reports the missing role before the missing grant ID. A
  // directory can be opened but not read, hence "read" in its message where a missing file has
  // "open". The values of --expected-uid and --grant-id are not checked for their form before
  // connecting.
  ExpectErrors({
      // Account names: namespace, then username, before anything command-specific.
      {{"access", "list"}, LabelError("")},
      {{"access", "list", "--namespace", "Team", "--username", "Bob"}, LabelError("Team")},
      {{"access", "plan", "--username", "Bob"}, LabelError("Bob")},
      {{"access", "grant", "--username", "Bob"}, LabelError("Bob")},
      {{"access", "list", "--username", "alice", "--expected-uid", "any-text"}, kReached},

      // The new grant of grant and replace.
      {{"access", "grant", "--username", "alice"}, exactly_one},
      {{"access", "grant", "--username", "alice", "--role", "r", "--cluster-role", "c"}, exactly_one},
      {{"access", "grant", "--username", "alice", "--cluster-role", "view"}, LabelError("")},
      {{"access", "grant", "--username", "alice", "--cluster-role", "view", "--target-namespace", "Web"},
       LabelError("Web")},
      {{"access", "grant", "--username", "alice", "--scope", "global", "--cluster-role", "view"},
       "grant scope must be cluster or namespace"},
      {{"access", "grant", "--username", "alice", "--scope", "cluster", "--role", "reader",
        "--target-namespace", "t"},
       "cluster scope cannot have a target namespace"},
      {{"access", "grant", "--username", "alice", "--scope", "cluster", "--role", "reader"},
       "Role requires namespace scope"},
      {{"access", "grant", "--username", "alice", "--scope", "cluster", "--cluster-role", "a/b"},
       "invalid role name"},
      {{"access", "grant", "--username", "alice", "--scope", "cluster", "--cluster-role", "view"}, kReached},
      {{"access", "grant", "--username", "alice", "--role", "reader", "--target-namespace", "web",
        "--dry-run"},
       kReached},

      // The grant ID of replace and remove, after the new grant.
      {{"access", "replace", "--username", "alice"}, exactly_one},
      {{"access", "replace", "--username", "alice", "--scope", "cluster", "--cluster-role", "view"},
       "--grant-id is required"},
      {{"access", "replace", "--username", "alice", "--scope", "cluster", "--cluster-role", "view",
        "--grant-id", "8b64ffbd35ea152dd31e6559"},
       kReached},
      {{"access", "remove", "--username", "alice"}, "--grant-id is required"},
      {{"access", "remove", "--username", "alice", "--grant-id", "external-x", "--dry-run=true"}, kReached},

      // The operation of check.
      {{"access", "check", "--username", "alice"}, "resource and verb are required"},
      {{"access", "check", "--username", "alice", "--resource", "pods"}, "resource and verb are required"},
      {{"access", "check", "--username", "alice", "--resource", "pods/log/x", "--verb", "get"},
       "resource must be resource or resource/subresource"},
      {{"access", "check", "--username", "alice", "--target-namespace", "Web", "--verb", "get"},
       LabelError("Web")},
      {{"access", "check", "--username", "alice", "--resource", "pods/log", "--verb", "get",
        "--target-namespace", "web", "--api-group", "", "--resource-name", "api-0"},
       kReached},

      // The access file of plan and apply.
      {{"access", "plan", "--username", "alice"}, "--file is required"},
      {{"access", "apply", "--username", "alice", "--file", ""}, "--file is required"},
      {{"access", "apply", "--username", "alice", "--file", dir_ + "/missing.yaml"},
       "open " + dir_ + "/missing.yaml: no such file or directory"},
      {{"access", "plan", "--username", "alice", "--file", dir_}, "read " + dir_ + ": is a directory"},
      {{"access", "plan", "--username", "alice", "--file", file_}, kReached},
      {{"access", "apply", "--username", "alice", "--file=" + file_}, kReached},
  });
}

// The admin warning needs both cluster mode and the cluster-admin role, while the one about server
// identity depends on the insecure flag alone. When both apply, the admin warning comes first.
TEST(IssueWarningsTest, ClusterAdminAndInsecure) {
  struct Case {
    std::string mode;
    std::string role;
    bool insecure;
    std::string want;
  };
  const std::string admin = "Warning: cluster-admin grants full control of the cluster.\n";
  const std::string insecure = "Warning: generated kubeconfig will not verify server identity.\n";
  // In the last row the role is still set although the mode is "none". That is a usual state,
  // because cluster-admin is the default of --role, and it must not cause the admin warning.
  const Case cases[] = {
      {"cluster", "cluster-admin", false, admin},
      {"cluster", "cluster-admin", true, admin + insecure},
      {"cluster", "view", false, ""},
      {"namespace", "cluster-admin", false, ""},
      {"none", "cluster-admin", true, insecure},
  };
  for (const Case& c : cases) {
    // Fresh options for each case, so that no setting carries over from the one before.
    service::Options options;
    options.mode = c.mode;
    options.role_name = c.role;
    options.insecure = c.insecure;
    std::ostringstream err;
    WriteIssueWarnings(options, err);
    EXPECT_EQ(err.str(), c.want) << c.mode << " " << c.role;
  }
}

}  // namespace
}  // namespace tessary::cli
