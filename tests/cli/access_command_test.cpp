// The access command family in-process against a test cluster: what each
// command prints, what it writes and how it fails.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run_helper.h"
#include "service/records/grant_id.h"
#include "service/records/ownership.h"
#include "support/files.h"
#include "testcluster/server.h"

namespace tessary::cli {
namespace {

using nlohmann::json;
using testing::RunArgs;
using testing::RunResult;

// Runs the access commands against a test server and compares output, errors and the resulting
// bindings. The fixture provides two namespaces, three cluster roles and the managed account
// alice; tests add bindings through ManagedBinding and run commands through Access. Header and
// Grant build the expected lines from the UID the server gave alice and from the service functions
// that also identify the bindings. Writes counts recorded requests after ClearRequests has dropped
// those made before.
const std::string kClosing =
    "\nAccount UID and credential expiry remain unchanged.\n"
    "All valid credentials use the updated access. External grants may still authorize operations.";
// Follows kClosing directly when a plan contains a removal. Both texts start with a newline and
// end without one, so they can be chained.
const std::string kRemovalsFirst =
    "\nRemovals run before additions; replacement may briefly interrupt access.";

// GoogleTest creates a new fixture for each test, so bindings, faults and recorded requests do not
// carry over between tests.
class AccessCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = testcluster::Server::Start();
    ASSERT_TRUE(started) << started.error().Message();
    server_ = std::move(*started);
    kubeconfig_ = dir_.path() + "/operator.kubeconfig";
    // The returned value is true on error, unlike the results of Start and Create, hence
    // ASSERT_FALSE.
    ASSERT_FALSE(server_->WriteOperatorKubeconfig(kubeconfig_));
    for (const char* ns : {"tessary-users", "web"}) {
      Create("namespaces", {{"metadata", {{"name", ns}}}});
    }
    for (const char* role : {"view", "edit", "cluster-admin"}) {
      // The roles carry no rules, so a test that expects an allowed operation has to create a role
      // of its own.
      Create("clusterroles", {{"metadata", {{"name", role}}}, {"rules", json::array()}});
    }
    // The labels are what sets alice apart from the account in UnmanagedAccountIsRefused, which is
    // created without them.
    auto alice = server_->Create(
        "serviceaccounts",
        {{"metadata",
          {{"name", "alice"},
           {"namespace", "tessary-users"},
           {"labels", {{"app.kubernetes.io/managed-by", "tessary"}, {"app.kubernetes.io/name", "alice"}}}}}});
    ASSERT_TRUE(alice) << alice.error().Message();
    // The UID exists only once the server has created the account. Grant labels, binding names and
    // grant IDs are computed from this reference, so no binding can be made earlier.
    alice_ = {"tessary-users", "alice", (*alice)["metadata"]["uid"]};
  }
  void TearDown() override {
    // TearDown runs even after a fatal failure in SetUp, and server_ is still null if the start
    // failed.
    if (server_) {
      server_->Stop();
    }
  }

  void Create(std::string_view resource, json object) {
    auto created = server_->Create(resource, std::move(object));
    // A fatal assertion leaves only this helper: the calling function runs on, with the test
    // already marked as failed.
    ASSERT_TRUE(created) << created.error().Message();
  }

  // A binding tessary made for alice; a legacy one lacks the grant ID label.
  void ManagedBinding(const service::GrantSpec& spec, bool legacy = false) {
    json labels = json::object();
    for (const auto& [key, value] : service::GrantLabels(alice_, spec)) {
      labels[key] = value;
    }
    // Only this label is dropped. Name, subject and role stay as they are, and a command is
    // expected to keep such a binding and label it.
    if (legacy) {
      labels.erase(std::string(service::kGrantIDLabel));
    }
    json meta = {{"name", service::BindingName(alice_, spec)}, {"labels", labels}};
    // A cluster-wide binding has no namespace in its metadata and goes to a different resource, so
    // scope decides both here and below.
    if (spec.scope == "namespace") {
      meta["namespace"] = spec.namespace_name;
    }
    Create(
        spec.scope == "namespace" ? "rolebindings" : "clusterrolebindings",
        {{"metadata", meta},
         {"subjects", {{{"kind", "ServiceAccount"}, {"name", "alice"}, {"namespace", "tessary-users"}}}},
         {"roleRef",
          {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", spec.role_kind}, {"name", spec.role_name}}}});
  }

  // Puts the command before the shared flags and the caller's flags after them. The account's
  // namespace is not passed, so these calls rely on the command finding alice in tessary-users
  // without it.
  RunResult Access(const std::string& command, std::vector<std::string> flags) {
    std::vector<std::string> args = {"access", command, "--kubeconfig", kubeconfig_, "--username", "alice"};
    args.insert(args.end(), flags.begin(), flags.end());
    return RunArgs(args);
  }

  std::string Grant(const std::string& action, const service::GrantSpec& spec) const {
    return action + " " + spec.String() + " [" + service::GrantID(alice_, spec) + "]";
  }
  std::string Header() const {
    return "Account: system:serviceaccount:tessary-users:alice\nUID: " + alice_.uid + "\n";
  }

  // Any method other than GET counts, because the comparison adds 1 or 0. A posted access review
  // would therefore count too, although it changes no binding.
  std::size_t Writes() const {
    std::size_t n = 0;
    for (const testcluster::RequestRecord& r : server_->Requests()) {
      n += r.method != "GET";
    }
    return n;
  }

  testsupport::TempDir dir_;
  std::unique_ptr<testcluster::Server> server_;
  std::string kubeconfig_;
  service::AccountRef alice_;
};

// The values are scope, namespace, role kind and role name; the namespace is empty for a
// cluster-wide grant.
const service::GrantSpec kClusterView{"cluster", "", "ClusterRole", "view"};
const service::GrantSpec kWebView{"namespace", "web", "ClusterRole", "view"};
const service::GrantSpec kWebEdit{"namespace", "web", "ClusterRole", "edit"};

// Calls RunArgs directly, as Access is tied to alice. The refusal must leave standard output
// empty.
TEST_F(AccessCommandTest, UnmanagedAccountIsRefused) {
  Create("serviceaccounts", {{"metadata", {{"name", "ci"}, {"namespace", "tessary-users"}}}});
  const RunResult r = RunArgs(
      {"access", "list", "--kubeconfig", kubeconfig_, "--username", "ci", "--namespace", "tessary-users"});
  EXPECT_EQ(r.err.Message(), "account is not managed by tessary");
  EXPECT_EQ(r.out, "");
}

// The plan lists both existing grants, including the one the command does not mention. "No
// changes." is expected twice, once with the plan and once as the outcome. Both cases can share
// the expected text and the server because neither writes.
TEST_F(AccessCommandTest, UnchangedGrantsSayNoChanges) {
  ManagedBinding(kClusterView);
  ManagedBinding(kWebView);
  const std::string unchanged = Header() + Grant("KEEP", kClusterView) + "\n" + Grant("KEEP", kWebView) +
                                "\nNo changes.\n" + kClosing + "\nNo changes.\n";
  // Drops requests recorded during preparation, so that the count at the end covers the commands
  // alone.
  server_->ClearRequests();
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"grant that exists", {"grant", "--cluster-role", "view", "--scope", "cluster"}},
      {"replace by the same grant",
       {"replace", "--grant-id", service::GrantID(alice_, kWebView), "--cluster-role", "view",
        "--target-namespace", "web"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = Access(c.args[0], std::vector<std::string>(c.args.begin() + 1, c.args.end()));
    EXPECT_FALSE(r.err) << r.err.Message();
    EXPECT_EQ(r.out, unchanged);
  }
  EXPECT_EQ(Writes(), 0u);
}

// The legacy binding appears twice in the plan: KEEP for the access it gives and LABEL for the
// repair. The DONE lines then follow the order of the plan and leave out KEEP, which needs no
// step.
TEST_F(AccessCommandTest, LegacyBindingsAreRelabelledAlongTheWay) {
  ManagedBinding(kWebView, /*legacy=*/true);
  const RunResult r = Access("grant", {"--cluster-role", "edit", "--target-namespace", "web"});
  ASSERT_FALSE(r.err) << r.err.Message();
  EXPECT_EQ(r.out, Header() + Grant("KEEP", kWebView) + "\n" + Grant("LABEL", kWebView) + "\n" +
                       Grant("ADD", kWebEdit) + "\n" + kClosing + "\n" + Grant("DONE LABEL", kWebView) +
                       "\n" + Grant("DONE ADD", kWebEdit) + "\n");
  // Reading it back under the same name shows that relabelling did not move the grant to another
  // binding.
  auto relabelled = server_->Get("rolebindings", "web", service::BindingName(alice_, kWebView));
  ASSERT_TRUE(relabelled);
  EXPECT_EQ((*relabelled)["metadata"]["labels"][std::string(service::kGrantIDLabel)],
            service::GrantID(alice_, kWebView));
  EXPECT_EQ((*relabelled)["metadata"]["labels"][std::string(service::kAccountUIDLabel)], alice_.uid);
}

TEST_F(AccessCommandTest, DryRunsAndPlansWriteNothing) {
  ManagedBinding(kWebView);
  // The file states the whole wanted set. It does not name kWebView, so the plan removes that
  // grant as well as adding cluster-admin.
  const std::string accessFile = dir_.Write("access.yaml",
                                            "grants:\n  - scope: cluster\n    roleKind: ClusterRole\n"
                                            "    roleName: cluster-admin\n");
  const service::GrantSpec clusterAdmin{"cluster", "", "ClusterRole", "cluster-admin"};
  // The same role as clusterAdmin but limited to one namespace; only the cluster-wide grant is
  // expected to warn.
  const service::GrantSpec webAdmin{"namespace", "web", "ClusterRole", "cluster-admin"};
  const std::string warning = "\nWARNING: cluster-admin grants full control of the cluster.";
  server_->ClearRequests();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string want;
  };
  const Case cases[] = {
      {"remove",
       {"remove", "--grant-id", service::GrantID(alice_, kWebView), "--dry-run"},
       Header() + Grant("REMOVE", kWebView) + "\n" + kClosing + kRemovalsFirst + "\n"},
      {"cluster-wide cluster-admin warns",
       {"grant", "--cluster-role", "cluster-admin", "--scope", "cluster", "--dry-run"},
       Header() + Grant("KEEP", kWebView) + "\n" + Grant("ADD", clusterAdmin) + warning + "\n" + kClosing +
           "\n"},
      {"cluster-admin in one namespace does not",
       {"grant", "--cluster-role", "cluster-admin", "--target-namespace", "web", "--dry-run"},
       Header() + Grant("KEEP", kWebView) + "\n" + Grant("ADD", webAdmin) + "\n" + kClosing + "\n"},
      {"plan from a file",
       {"plan", "--file", accessFile},
       Header() + Grant("REMOVE", kWebView) + "\n" + Grant("ADD", clusterAdmin) + warning + "\n" + kClosing +
           kRemovalsFirst + "\n"},
  };
  // The cases run one after another on the same server, and each expects kWebView to be there
  // still, so a removal carried out by the first would also break the later ones.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = Access(c.args[0], std::vector<std::string>(c.args.begin() + 1, c.args.end()));
    EXPECT_FALSE(r.err) << r.err.Message();
    EXPECT_EQ(r.out, c.want);
  }
  EXPECT_EQ(Writes(), 0u);
}

// Replacement removes before it adds. When the removal fails, the addition must not be tried and
// is reported as PENDING, so the account keeps its old access.
TEST_F(AccessCommandTest, FailedStepPrintsTheReportAndFails) {
  ManagedBinding(kWebView);
  server_->AddFault({"DELETE", "/apis/rbac.authorization.k8s.io/v1/namespaces/web/rolebindings/*", 500});
  const RunResult r = Access("replace", {"--grant-id", service::GrantID(alice_, kWebView), "--cluster-role",
                                         "edit", "--target-namespace", "web"});
  ASSERT_TRUE(r.err);
  const std::string removeView = Grant("REMOVE", kWebView);
  EXPECT_EQ(r.err.Message().rfind(removeView + ": ", 0), 0u) << r.err.Message();
  const std::string report = "\nFAILED " + removeView + "\nPENDING " + Grant("ADD", kWebEdit) + "\n";
  // Stops here if the output is shorter than the report: the unsigned subtraction in the next line
  // would wrap around and substr would throw.
  ASSERT_GE(r.out.size(), report.size());
  EXPECT_EQ(r.out.substr(r.out.size() - report.size()), report) << r.out;
  // The server has to agree with the report: the old binding is still present and the new one was
  // never created.
  EXPECT_TRUE(server_->Get("rolebindings", "web", service::BindingName(alice_, kWebView)));
  EXPECT_FALSE(server_->Get("rolebindings", "web", service::BindingName(alice_, kWebEdit)));
}

TEST_F(AccessCommandTest, CheckFailsUnlessAllowed) {
  ManagedBinding(kWebView);
  Create("clusterroles", {{"metadata", {{"name", "pod-reader"}}},
                          {"rules", {{{"apiGroups", {""}}, {"resources", {"pods"}}, {"verbs", {"get"}}}}}});
  // The view role bound above has no rules, so this binding is the one that can allow the get.
  ManagedBinding({"namespace", "web", "ClusterRole", "pod-reader"});
  RunResult r = Access("check", {"--target-namespace", "web", "--resource", "pods", "--verb", "get"});
  EXPECT_FALSE(r.err) << r.err.Message();
  EXPECT_EQ(r.out.rfind("ALLOWED: RBAC: allowed by RoleBinding ", 0), 0u) << r.out;

  // A denial is both printed and returned as an error, so the command fails although the review
  // itself worked.
  r = Access("check", {"--target-namespace", "web", "--resource", "pods", "--verb", "delete"});
  EXPECT_EQ(r.err.Message(), "operation check: DENIED");
  EXPECT_EQ(r.out, "DENIED\n");

  // The request succeeds with 201, but the review carries an evaluation error. That must read as
  // UNAVAILABLE, since allowed being false does not amount to a denial here.
  server_->AddFault(
      {"POST", "/apis/authorization.k8s.io/v1/subjectaccessreviews", 201,
       R"({"kind":"SubjectAccessReview","status":{"allowed":false,"evaluationError":"webhook down"}})"});
  r = Access("check", {"--target-namespace", "web", "--resource", "pods", "--verb", "get"});
  EXPECT_EQ(r.err.Message(), "operation check: UNAVAILABLE");
  EXPECT_EQ(r.out, "UNAVAILABLE: webhook down\n");

  // A review that cannot be sent prints nothing and reports why.
  server_->ClearFaults();
  server_->AddFault({"POST", "/apis/authorization.k8s.io/v1/subjectaccessreviews", 503});
  r = Access("check", {"--target-namespace", "web", "--resource", "pods", "--verb", "get"});
  EXPECT_EQ(r.err.Message().rfind("authorization check unavailable: ", 0), 0u) << r.err.Message();
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace tessary::cli
