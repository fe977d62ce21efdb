// Issuance in each access mode, adoption of an existing ServiceAccount, the
// account and credential tables, plans, and an operator who administers one
// namespace only. Each issued file is tried with kubectl. These run against
// the test cluster and, through scripts/realcluster.sh, a real API server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service/records/grant_id.h"
#include "support/cluster_test.h"
#include "support/process.h"
#include "support/token_guard.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testsupport::ProcessResult;

using testsupport::kKubectl;

// Drives the built binary as a child process against a seeded cluster and checks its printed
// report, the objects it leaves there and what kubectl can do with the files it writes. The
// fixture prepares the cluster and a private kubectl home; each test then issues accounts, reads
// labelled values out of the report text and compares them with the API's own objects. Issued
// files, kubectl's cache and the tool's home share the per-test folder, so output paths within a
// test must differ. The request log must be cleared before a test judges which requests one
// command made.
class IssueModesTest : public testsupport::ClusterTest {
 protected:
  // The skip comes before the base setup, so a machine without kubectl does no cluster work. A
  // fatal assertion in the base setup returns from that function alone, hence the explicit check
  // before seeding a cluster that may not have come up.
  void SetUp() override {
    if (!fs::exists(kKubectl)) {
      GTEST_SKIP() << "kubectl is not installed";
    }
    ClusterTest::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    fs::create_directories(dir_ + "/kubectl-home");
    SeedCluster();
  }

  // The caller's first argument must be the subcommand, since the binary goes in front of it and
  // --kubeconfig goes at the very end. An empty `kubeconfig` selects the fixture's own; the
  // escalation test passes a limited operator's file instead.
  ProcessResult Tessary(std::vector<std::string> args, const std::string& kubeconfig = "") const {
    args.insert(args.begin(), TESSARY_BINARY);
    args.insert(args.end(), {"--kubeconfig", kubeconfig.empty() ? kubeconfig_ : kubeconfig});
    return testsupport::RunProcess(
        std::move(args), {"HOME=" + dir_ + "/home", "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TZ=UTC"}, dir_);
  }

  // kubectl gets the issued file by flag and a home inside the test folder, so a config or cached
  // discovery data of the developer cannot change the answer. The request timeout turns a hung
  // server into a failure.
  ProcessResult Kubectl(const std::string& kubeconfig, std::vector<std::string> args) const {
    args.insert(args.begin(), {kKubectl, "--kubeconfig", kubeconfig, "--request-timeout=20s"});
    return testsupport::RunProcess(std::move(args),
                                   {"HOME=" + dir_ + "/kubectl-home",
                                    "KUBECACHEDIR=" + dir_ + "/kubectl-home/cache", "PATH=/usr/bin:/bin"},
                                   dir_);
  }

  // The value after `label` up to the end of its line in `text`.
  static std::string Field(const std::string& text, const std::string& label) {
    // The first match counts, and case matters: "Credential ID: " does not match inside "Audit
    // credential ID: ", whose c is lower case. A label that is not found gives an empty string.
    const std::size_t at = text.find(label);
    if (at == std::string::npos) {
      return "";
    }
    const std::size_t start = at + label.size();
    // For "Subject: abc\n" the label is 9 long, so start is 9, the newline is at 12 and 3
    // characters are taken. Without a final newline, find gives npos and the oversized count is
    // cut at the end of the text.
    return text.substr(start, text.find('\n', start) - start);
  }
};

// Each row pairs a command inside the grant with one just outside it, so both too little and too
// much access fail the test.
TEST_F(IssueModesTest, EachAccessModeGivesKubectlExactlyItsGrant) {
  struct Case {
    std::string user;
    std::vector<std::string> access;
    std::string binding;  // the start of the report line of the binding; empty: none
    std::vector<std::string> allowed;
    std::vector<std::string> denied;
  };
  // The denied commands probe different edges: carol reads everywhere but may not write, dave
  // writes in team-b but has nothing in team-a, erin's Role covers ConfigMaps but not
  // ServiceAccounts of the same namespace, and frank has no binding at all.
  const Case cases[] = {
      {"carol",
       {"--access", "cluster", "--role", "view"},
       "CREATED  ClusterRoleBinding  \u2014/tessary-carol-",
       {"get", "serviceaccounts", "--all-namespaces"},
       {"create", "namespace", "intruder"}},
      {"dave",
       {"--access", "namespace", "--role", "edit", "--role-namespace", "team-b"},
       "CREATED  RoleBinding  team-b/tessary-dave-",
       {"create", "configmap", "settings", "-n", "team-b"},
       {"get", "configmaps", "-n", "team-a"}},
      {"erin",
       {"--access", "role", "--role", "reader", "--role-namespace", "team-a"},
       "CREATED  RoleBinding  team-a/tessary-erin-",
       {"get", "configmaps", "-n", "team-a"},
       {"get", "serviceaccounts", "-n", "team-a"}},
      {"frank", {"--access", "none"}, "", {}, {"get", "pods", "-n", "team-a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    const std::string file = dir_ + "/" + c.user + ".kubeconfig";
    std::vector<std::string> args = {"issue", "--username", c.user, "--output", file};
    args.insert(args.end(), c.access.begin(), c.access.end());
    const ProcessResult issued = Tessary(args);
    // A failed issuance ends the whole test, not just this row, because without the file the
    // kubectl checks below mean nothing.
    ASSERT_EQ(issued.status, 0) << issued.err;
    EXPECT_EQ(issued.err, "");
    // "Binding  " with its two spaces matches a report line of either kind, RoleBinding or
    // ClusterRoleBinding, so one check rules out both.
    if (c.binding.empty()) {
      EXPECT_THAT(issued.out, Not(HasSubstr("Binding  ")));
    } else {
      // The leading newline ties the match to the start of a line. The expected text stops at
      // "tessary-carol-" because the rest of the binding's name is generated.
      EXPECT_THAT(issued.out, HasSubstr("\n" + c.binding));
    }
    // A JWT from TokenRequest: its ID is the token's jti claim.
    EXPECT_EQ(Field(issued.out, "Credential ID: "), Field(issued.out, "Audit credential ID: JTI="));
    EXPECT_EQ(Field(issued.out, "Subject: "), "system:serviceaccount:tessary-users:" + c.user);
    EXPECT_TRUE(testsupport::TokenOnlyInFile(file, {{"standard output", issued.out},
                                                    {"standard error", issued.err},
                                                    {"the request log", RequestLogText()}}));
    if (!c.allowed.empty()) {
      const ProcessResult allowed = Kubectl(file, c.allowed);
      EXPECT_EQ(allowed.status, 0) << allowed.err;
    }
    const ProcessResult denied = Kubectl(file, c.denied);
    EXPECT_NE(denied.status, 0);
    // A nonzero exit alone could also mean a broken file or a rejected token. A refusal that names
    // the account shows that the token authenticated and that authorization said no. The text
    // stops before the verb, which differs by row.
    EXPECT_THAT(denied.err, HasSubstr("is forbidden: User \"system:serviceaccount:tessary-users:" + c.user +
                                      "\" cannot "))
        << denied.err;
  }
}

TEST_F(IssueModesTest, AdoptsAnExistingServiceAccount) {
  // The namespace has to exist first, as the API server refuses a ServiceAccount in a namespace it
  // does not have. The team label stands for data of another owner that adoption must keep.
  CreateObject("namespaces", {{"metadata", {{"name", "tessary-users"}}}});
  CreateObject(
      "serviceaccounts",
      {{"metadata", {{"name", "grace"}, {"namespace", "tessary-users"}, {"labels", {{"team", "ops"}}}}}});
  // Taken before issuing, so that the UID can be compared afterwards.
  const auto before = GetObject("serviceaccounts", "tessary-users", "grace");
  ASSERT_TRUE(before);

  const std::string file = dir_ + "/grace.kubeconfig";
  const ProcessResult issued =
      Tessary({"issue", "--username", "grace", "--access", "none", "--output", file});
  ASSERT_EQ(issued.status, 0) << issued.err;
  EXPECT_THAT(issued.out, HasSubstr("Cluster operations\n"
                                    "REUSED  Namespace  \u2014/tessary-users\n"
                                    "REUSED  ServiceAccount  tessary-users/grace\n"
                                    "UPDATED  ServiceAccount  tessary-users/grace\n"
                                    "  Updated tessary ownership labels.\n"
                                    "UPDATED  ServiceAccount  tessary-users/grace\n"
                                    "  Record issuance and update expiry.\n"));
  // An API server gives a recreated object a new UID, so an equal one shows that the account was
  // updated in place and not deleted and made again.
  EXPECT_EQ(Field(issued.out, "UID: "), (*before)["metadata"]["uid"]);

  const auto after = GetObject("serviceaccounts", "tessary-users", "grace");
  ASSERT_TRUE(after);
  // Reading labels with an empty default makes a missing one fail its comparison instead of
  // throwing.
  const json& labels = (*after)["metadata"]["labels"];
  EXPECT_EQ(labels.value("team", ""), "ops");
  EXPECT_EQ(labels.value("app.kubernetes.io/managed-by", ""), "tessary");
  EXPECT_EQ(labels.value("app.kubernetes.io/name", ""), "grace");
  // The command is expected to be refused; it is used to learn whom the server takes the token
  // for. A get without an object name is authorized as the verb list, hence "cannot list".
  const ProcessResult whoami = Kubectl(file, {"get", "pods", "-n", "team-a"});
  EXPECT_THAT(whoami.err, HasSubstr("User \"system:serviceaccount:tessary-users:grace\" cannot list"));
  EXPECT_TRUE(testsupport::TokenOnlyInFile(file, {{"standard output", issued.out},
                                                  {"standard error", issued.err},
                                                  {"the request log", RequestLogText()}}));
}

TEST_F(IssueModesTest, ListShowsAccountsAndTheirCredentials) {
  // Filled in order of issuing, so ids[0] belongs to the older credential and ids[1] to the newer.
  std::vector<std::string> ids;
  for (const char* output : {"/heidi-1.kubeconfig", "/heidi-2.kubeconfig"}) {
    const ProcessResult issued = Tessary({"issue", "--username", "heidi", "--access", "role", "--role",
                                          "reader", "--role-namespace", "team-a", "--output", dir_ + output});
    ASSERT_EQ(issued.status, 0) << issued.err;
    ids.push_back(Field(issued.out, "Credential ID: "));
  }
  const std::string uid = (*GetObject("serviceaccounts", "tessary-users", "heidi"))["metadata"]["uid"];

  ProcessResult listed = Tessary({"list"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // The spacing is part of the check: a column is as wide as its longest cell plus two spaces.
  // "tessary-users" has 13 characters, so the column takes 15, and the 9 of "NAMESPACE" are
  // followed by 6 spaces.
  EXPECT_THAT(listed.out, StartsWith("USERNAME  NAMESPACE      UID"));
  EXPECT_THAT(listed.out, HasSubstr("\nheidi     tessary-users  " + uid + "  "));
  EXPECT_THAT(listed.out, HasSubstr("  2/2                 "));
  EXPECT_THAT(listed.out, HasSubstr("  Role/reader (team-a)\n"));

  listed = Tessary({"list", "--credentials"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_THAT(listed.out, StartsWith("USERNAME  NAMESPACE      CREDENTIAL_ID"));
  // Newest first, each with its token's ID as the audit ID.
  const std::size_t newest = listed.out.find(ids[1] + "  heidi-token-" + ids[1]);
  const std::size_t older = listed.out.find(ids[0] + "  heidi-token-" + ids[0]);
  // Both positions must be checked before they are compared: npos is the largest size_t, so a
  // missing older row would otherwise pass as coming after the newest.
  ASSERT_NE(newest, std::string::npos) << listed.out;
  ASSERT_NE(older, std::string::npos) << listed.out;
  EXPECT_LT(newest, older);
  EXPECT_THAT(listed.out, HasSubstr("unexpired  JTI=" + ids[1] + "\n"));
  // Neither token shows in a table.
  for (const char* output : {"/heidi-1.kubeconfig", "/heidi-2.kubeconfig"}) {
    // The account table is fetched again here because `listed` holds the credential table by now.
    EXPECT_TRUE(testsupport::TokenOnlyInFile(dir_ + output, {{"the account table", Tessary({"list"}).out},
                                                             {"the credential table", listed.out},
                                                             {"the request log", RequestLogText()}}));
  }
}

TEST_F(IssueModesTest, PlanShowsTheChangeAndWritesNothing) {
  // The plan needs an account to work on; it starts without access, so the grant in the file shows
  // up as an addition.
  ASSERT_EQ(
      Tessary({"issue", "--username", "ivan", "--access", "none", "--output", dir_ + "/ivan.kubeconfig"})
          .status,
      0);
  const std::string file = dir_ + "/ivan.yaml";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the binary reads it.
  std::ofstream(file) << "grants:\n  - scope: namespace\n    namespace: team-b\n    roleKind: Role\n"
                         "    roleName: deployer\n";
  const std::size_t bindings = ListObjects("rolebindings").size();
  // Drops the issuance's own writes from the log; they would fail the loop below.
  ClearRequests();
  const ProcessResult planned = Tessary({"access", "plan", "--username", "ivan", "--file", file});
  ASSERT_EQ(planned.status, 0) << planned.err;
  EXPECT_THAT(planned.out, HasSubstr("\nADD team-b \u00b7 Role/deployer ["));
  for (const auto& r : Requests()) {
    // A SubjectAccessReview is sent as a POST, yet the server only answers it and stores nothing,
    // so it is let through by path rather than by method.
    EXPECT_TRUE(r.method == "GET" || r.path == "/apis/authorization.k8s.io/v1/subjectaccessreviews")
        << r.method << " " << r.path;
  }
  EXPECT_EQ(ListObjects("rolebindings").size(), bindings);
}

// The same requests in the same order, with the same answers, on the test
// cluster (its request log) and on the real server (its audit log). Reads
// that go out together form a group whose members may arrive in any order;
// the groups, and every write, keep theirs.
TEST_F(IssueModesTest, OneIssuanceMakesTheseRequestsInThisOrder) {
  // Seeding made requests too; from here on the log has to begin with the issuance.
  ClearRequests();
  const ProcessResult issued =
      Tessary({"issue", "--username", "kim", "--access", "namespace", "--role", "view", "--role-namespace",
               "team-a", "--output", dir_ + "/kim.kubeconfig"});
  ASSERT_EQ(issued.status, 0) << issued.err;
  std::vector<std::string> got;
  for (const auto& r : Requests()) {
    // Gives lines such as "GET /api/v1/namespaces/team-a 200". The query is kept, so a dry run
    // cannot pass for the real write, nor a list with parameters for a plain one.
    got.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query) + " " +
                  std::to_string(r.status));
  }
  const std::string ns = "GET /api/v1/namespaces/team-a 200";
  const std::string role = "GET /apis/rbac.authorization.k8s.io/v1/clusterroles/view 200";
  const std::string sa = "GET /api/v1/namespaces/tessary-users/serviceaccounts/kim 200";
  const std::string crbs = "GET /apis/rbac.authorization.k8s.io/v1/clusterrolebindings 200";
  const std::string rbs = "GET /apis/rbac.authorization.k8s.io/v1/rolebindings 200";
  // The 19 groups add up to 28 requests. Each 404 is followed by the POST that creates the missing
  // object, the dry run comes before the real binding, and the token is requested once the binding
  // exists. The closing PUT updates the account after the token was made.
  const std::vector<std::vector<std::string>> want = {
      {ns, role},  // preflight
      {"GET /api/v1/namespaces/tessary-users 404"},
      {"POST /api/v1/namespaces 201"},
      {"GET /api/v1/namespaces/tessary-users/serviceaccounts/kim 404"},
      {"POST /api/v1/namespaces/tessary-users/serviceaccounts 201"},
      {crbs, rbs},                // the account's bindings
      {ns, role},                 // the plan's reads
      {sa, crbs, rbs, ns, role},  // planned again before applying
      {ns},
      {"POST /apis/rbac.authorization.k8s.io/v1/namespaces/team-a/rolebindings?dryRun=All 201"},
      {sa, crbs, rbs},  // re-check
      {sa},
      {role},
      {ns},
      {"POST /apis/rbac.authorization.k8s.io/v1/namespaces/team-a/rolebindings 201"},
      {sa},  // the account is still there
      {"POST /api/v1/namespaces/tessary-users/serviceaccounts/kim/token 201"},
      {sa},
      {"PUT /api/v1/namespaces/tessary-users/serviceaccounts/kim 200"},
  };
  std::size_t next = 0;
  // Copied by value because `want` is const and the group is sorted in place.
  for (std::vector<std::string> group : want) {
    std::sort(group.begin(), group.end());
    std::vector<std::string> part;
    // Takes as many log entries as the group has: the first group uses got[0] and got[1], the
    // second got[2]. The bound on `next` makes a log that is too short end in a mismatch instead
    // of a read past the end. One surplus request shifts all later groups, so the first reported
    // mismatch is the one to look at.
    for (std::size_t k = 0; k < group.size() && next < got.size(); ++k) {
      part.push_back(got[next++]);
    }
    std::sort(part.begin(), part.end());
    EXPECT_EQ(part, group);
  }
  // The loop stops after the last expected group, so surplus requests at the end would go
  // unnoticed without this.
  EXPECT_EQ(next, got.size()) << "more requests than expected";
  EXPECT_TRUE(
      testsupport::TokenOnlyInFile(dir_ + "/kim.kubeconfig", {{"standard output", issued.out},
                                                              {"standard error", issued.err},
                                                              {"the request log", RequestLogText()}}));
}

TEST_F(IssueModesTest, NamespaceAdminMeetsTheEscalationCheck) {
  // A Role with rights that the namespace admin does not hold: admin may only
  // read resource quotas.
  CreateObject(
      "roles",
      {{"metadata", {{"name", "quota-manager"}, {"namespace", "team-a"}}},
       {"rules",
        {{{"apiGroups", {""}}, {"resources", {"resourcequotas"}}, {"verbs", {"create", "delete"}}}}}});
  const std::string limited = NamespaceAdminKubeconfig("team-a", "team-admin");
  // tessary reads every binding of the account, cluster-wide ones too; reading
  // RBAC objects grants nothing.
  CreateObject("clusterroles",
               {{"metadata", {{"name", "rbac-reader"}}},
                {"rules",
                 {{{"apiGroups", {"rbac.authorization.k8s.io"}},
                   {"resources", {"clusterrolebindings", "rolebindings", "clusterroles", "roles"}},
                   {"verbs", {"get", "list", "watch"}}}}}});
  // The binding is cluster-wide because a RoleBinding in team-a could not give access to
  // ClusterRoleBindings or to RoleBindings of other namespaces.
  CreateObject(
      "clusterrolebindings",
      {{"metadata", {{"name", "team-admin-reads-rbac"}}},
       {"subjects", {{{"kind", "ServiceAccount"}, {"name", "team-admin"}, {"namespace", "team-a"}}}},
       {"roleRef",
        {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "ClusterRole"}, {"name", "rbac-reader"}}}});

  // What admin holds in team-a it may hand on.
  ProcessResult r =
      Tessary({"issue", "--username", "judy", "--namespace", "team-a", "--access", "role", "--role", "reader",
               "--role-namespace", "team-a", "--output", dir_ + "/judy.kubeconfig"},
              limited);
  // The account itself is placed in team-a through --namespace, not in the tessary-users namespace
  // of the other tests, since that is where this operator has admin rights.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\nCREATED  RoleBinding  team-a/tessary-judy-"));
  // Kept because `r` is overwritten by the next run, while the token check at the end needs both
  // outputs.
  const ProcessResult judy = r;

  // What it does not hold, the API server refuses to bind.
  r = Tessary({"issue", "--username", "mallory", "--namespace", "team-a", "--access", "role", "--role",
               "quota-manager", "--role-namespace", "team-a", "--output", dir_ + "/mallory.kubeconfig"},
              limited);
  EXPECT_EQ(r.status, 1);
  // The prefix pins the failing step: the run got as far as applying the binding and was stopped
  // there.
  EXPECT_THAT(r.err, HasSubstr("Error: apply RBAC: "));
  EXPECT_THAT(r.err, HasSubstr("rolebindings.rbac.authorization.k8s.io \"tessary-mallory-"));
  EXPECT_THAT(
      r.err,
      HasSubstr("\" is forbidden: user \"system:serviceaccount:team-a:team-admin\" (groups=["
                "\"system:serviceaccounts\" \"system:serviceaccounts:team-a\" \"system:authenticated\"]) "
                // The server's line break reaches the terminal escaped.
                "is attempting to grant RBAC permissions not currently held:\\n"
                "{APIGroups:[\"\"], Resources:[\"resourcequotas\"], Verbs:[\"create\" \"delete\"]}"))
      << r.err;
  // A refused issuance must not leave an output file behind.
  EXPECT_FALSE(fs::exists(dir_ + "/mallory.kubeconfig"));
  // Judy's is the one token issued here, so mallory's output is searched for it as well.
  EXPECT_TRUE(
      testsupport::TokenOnlyInFile(dir_ + "/judy.kubeconfig", {{"judy's standard output", judy.out},
                                                               {"judy's standard error", judy.err},
                                                               {"mallory's refusal", r.out + r.err},
                                                               {"the request log", RequestLogText()}}));
}

}  // namespace
}  // namespace tessary
