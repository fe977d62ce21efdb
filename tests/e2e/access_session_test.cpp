// An operator's session with the access commands, run through the real
// binary against a test cluster: issue to two accounts, inspect and change
// their grants, check an operation before and after, apply an access file,
// revoke.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "service/records/grant_id.h"
#include "support/cluster_test.h"
#include "support/process.h"
#include "support/token_guard.h"
#include "testcluster/server.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testsupport::ProcessResult;

// Pads `text` with spaces to `width` characters (the middle dot counts once).
std::string Cell(const std::string& text, std::size_t width) {
  std::size_t chars = 0;
  for (const unsigned char c : text) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
    // characters: the middle dot, 0xC2 0xB7, adds one.
    chars += (c & 0xC0) != 0x80;
  }
  // The comparison keeps the unsigned subtraction from wrapping when the text is wider than the
  // column; such text comes back whole, without padding.
  return text + std::string(width > chars ? width - chars : 0, ' ');
}

class AccessSessionTest : public testsupport::ClusterTest {
 protected:
  std::string ContextName() const override { return "testcluster"; }

  void SetUp() override {
    ClusterTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so this check is needed
    // to stop here instead of creating objects in a cluster that did not come up.
    if (HasFatalFailure()) {
      return;
    }
    for (const char* ns : {"web", "team-a"}) {
      Create("namespaces", {{"metadata", {{"name", ns}}}});
    }
    // RBAC treats a subresource as a resource of its own, so get on pods does not include
    // pods/log. The DENIED results for reading logs depend on that.
    Create("clusterroles",
           {{"metadata", {{"name", "view"}}},
            {"rules", {{{"apiGroups", {""}}, {"resources", {"pods"}}, {"verbs", {"get", "list"}}}}}});
    // The wildcard covers every verb, but only on pods and configmaps. An account with edit
    // therefore still cannot read pods/log.
    Create("clusterroles",
           {{"metadata", {{"name", "edit"}}},
            {"rules", {{{"apiGroups", {""}}, {"resources", {"pods", "configmaps"}}, {"verbs", {"*"}}}}}});
    Create("roles", {{"metadata", {{"name", "log-reader"}, {"namespace", "web"}}},
                     {"rules", {{{"apiGroups", {""}}, {"resources", {"pods/log"}}, {"verbs", {"get"}}}}}});
  }

  void Create(std::string_view resource, json object) { CreateObject(resource, std::move(object)); }

  // Runs tessary with `args` after the operator kubeconfig, in a clean environment.
  ProcessResult Tessary(std::vector<std::string> args) {
    std::vector<std::string> argv = {TESSARY_BINARY};
    // The kubeconfig flag has to follow the whole command name, which is two words for access:
    // {"access", "list", "--username", "alice"} becomes access list --kubeconfig <path> --username
    // alice. An access call must therefore pass its subcommand as args[1].
    if (!args.empty() && args[0] == "access") {
      argv.push_back("access");
      argv.push_back(args[1]);
      args.erase(args.begin(), args.begin() + 2);
    } else if (!args.empty()) {
      argv.push_back(args[0]);
      args.erase(args.begin());
    }
    argv.push_back("--kubeconfig");
    argv.push_back(kubeconfig_);
    argv.insert(argv.end(), args.begin(), args.end());

    return testsupport::RunProcess(std::move(argv),
                                   {"HOME=" + dir_ + "/home", "PATH=/usr/bin:/bin", "LANG=C.UTF-8"}, dir_);
  }

  // Returns an empty string when the account does not exist, so a caller that needs a real UID has
  // to check for that.
  std::string UID(const std::string& username) const {
    auto sa = GetObject("serviceaccounts", "tessary-users", username);
    return sa ? (*sa)["metadata"]["uid"].get<std::string>() : "";
  }

  // Derives the expected ID from the account's current UID, looked up again on each call. It has
  // to be called while the account exists, since after a revoke the UID part would be empty.
  std::string ID(const std::string& username, const service::GrantSpec& spec) const {
    return service::GrantID({"tessary-users", username, UID(username)}, spec);
  }

  // Requests that change the cluster; reviews only ask.
  std::size_t Writes() const {
    std::size_t n = 0;
    for (const testcluster::RequestRecord& r : Requests()) {
      // The comparison adds 1 or 0. An access review is sent as a POST although it stores nothing,
      // so its exact path is left out of the count.
      n += r.method != "GET" && r.path != "/apis/authorization.k8s.io/v1/subjectaccessreviews";
    }
    return n;
  }

  // Gives bare names without namespaces, cluster-wide bindings first. Comparing two results also
  // compares their order.
  std::vector<std::string> BindingNames() const {
    std::vector<std::string> names;
    for (std::string_view kind : {"clusterrolebindings", "rolebindings"}) {
      for (const json& b : ListObjects(kind)) {
        names.push_back(b["metadata"]["name"]);
      }
    }
    return names;
  }

  std::string File(const std::string& name, const std::string& content) const {
    const std::string path = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the path is handed to a child process. Reusing a name replaces the earlier file.
    std::ofstream(path) << content;
    return path;
  }
};

// The leading newline makes a blank line after the plan, and there is no trailing one, so whatever
// follows must bring its own newline.
const std::string kClosing =
    "\nAccount UID and credential expiry remain unchanged.\n"
    "All valid credentials use the updated access. External grants may still authorize operations.";
// Expected only when a plan contains a removal: the output of a plain grant goes from the closing
// text straight to its DONE line.
const std::string kRemovalsFirst =
    "\nRemovals run before additions; replacement may briefly interrupt access.";

// One long story in which each step builds on the cluster state left by the one before, so steps
// cannot be reordered or dropped alone. Expected output is put together from the grant specs and
// from IDs computed for the live account. Steps that later ones rely on use ASSERT.
TEST_F(AccessSessionTest, OperatorSession) {
  const service::GrantSpec webView{"namespace", "web", "ClusterRole", "view"};
  const service::GrantSpec webLogs{"namespace", "web", "Role", "log-reader"};
  const service::GrantSpec webEdit{"namespace", "web", "ClusterRole", "edit"};
  const service::GrantSpec clusterView{"cluster", "", "ClusterRole", "view"};
  const auto access = [&](const std::string& command, std::vector<std::string> flags) {
    std::vector<std::string> args = {"access", command, "--username", "alice"};
    args.insert(args.end(), flags.begin(), flags.end());
    return Tessary(args);
  };
  const std::vector<std::string> readLogs = {"--target-namespace", "web",    "--resource",
                                             "pods/log",           "--verb", "get"};

  // Two accounts: alice may view pods in web, bob gets no grant yet.
  ProcessResult r = Tessary({"issue", "--username", "alice", "--access", "namespace", "--role", "view",
                             "--role-namespace", "web", "--output", dir_ + "/alice.kubeconfig"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Saved now because r is overwritten by bob's run, and both outputs are searched below.
  const std::string aliceIssued = r.out + r.err;
  r = Tessary({"issue", "--username", "bob", "--access", "none", "--output", dir_ + "/bob.kubeconfig"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"alice", "bob"}) {
    EXPECT_TRUE(testsupport::TokenOnlyInFile(dir_ + "/" + name + ".kubeconfig",
                                             {{"alice's issue output", aliceIssued},
                                              {"bob's issue output", r.out + r.err},
                                              {"the request log", RequestLogText()}}))
        << name;
  }
  const std::string aliceUID = UID("alice");
  // The header and every expected grant ID contain or derive from this UID, so going on with an
  // empty one would only produce misleading mismatches.
  ASSERT_NE(aliceUID, "");
  const std::string header = "Account: system:serviceaccount:tessary-users:alice\nUID: " + aliceUID + "\n";

  // Somebody else's binding that names alice: listed, never changed.
  Create(
      "rolebindings",
      {{"metadata", {{"name", "oncall"}, {"namespace", "team-a"}}},
       {"subjects", {{{"kind", "ServiceAccount"}, {"name", "alice"}, {"namespace", "tessary-users"}}}},
       {"roleRef", {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "ClusterRole"}, {"name", "edit"}}}});

  r = access("list", {});
  ASSERT_EQ(r.status, 0) << r.err;
  // The external binding's ID is not computed here but read from its table row: find the role
  // column, then search backwards for the nearest ID prefix. The SOURCE column says external
  // without a hyphen and cannot match.
  const std::size_t idStart = r.out.rfind("external-", r.out.find("ClusterRole/edit"));
  ASSERT_NE(idStart, std::string::npos) << r.out;
  // The ID is 25 characters long, the 9 of the prefix and 16 more, which with two spaces fills the
  // 27-wide column.
  const std::string externalID = r.out.substr(idStart, 25);
  // Each column is as wide as its longest cell plus two spaces: namespace gives 9 + 2 = 11 and
  // ClusterRole/edit gives 16 + 2 = 18.
  EXPECT_EQ(Normal(r.out), Normal("Identity: system:serviceaccount:tessary-users:alice\nUID: " + aliceUID +
                                  "\n" + Cell("GRANT ID", 27) + Cell("SCOPE", 11) + Cell("NAMESPACE", 11) +
                                  Cell("ROLE", 18) + "SOURCE\n" +  //
                                  Cell(externalID, 27) + Cell("namespace", 11) + Cell("team-a", 11) +
                                  Cell("ClusterRole/edit", 18) + "external\n" +  //
                                  Cell(ID("alice", webView), 27) + Cell("namespace", 11) + Cell("web", 11) +
                                  Cell("ClusterRole/view", 18) + "tessary\n" +
                                  "Known RBAC grants only. External grants may still allow access.\n"));
  EXPECT_EQ(r.err, "");

  // Before: alice may list pods in web but not read their logs.
  r = access("check", {"--target-namespace", "web", "--resource", "pods", "--verb", "list"});
  EXPECT_EQ(r.status, 0) << r.err;
  // rfind with position 0 is a prefix test; the reason printed after the colon is left open.
  EXPECT_EQ(r.out.rfind("ALLOWED: ", 0), 0u) << r.out;
  r = access("check", readLogs);
  // A denial exits with 1 just as a failed command does. What tells them apart is DENIED on
  // standard output, which stays empty on a failure.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Normal(r.out), Normal("DENIED\n"));
  EXPECT_EQ(r.err, "Error: operation check: DENIED\n");

  // Grant the log reader Role.
  r = access("grant", {"--role", "log-reader", "--target-namespace", "web"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string addLogs = "ADD " + webLogs.String() + " [" + ID("alice", webLogs) + "]";
  // The plan comes first, with kept grants, then changes, then external ones, and a DONE line
  // repeats each change once it is made.
  EXPECT_EQ(Normal(r.out), Normal(header + "KEEP " + webView.String() + " [" + ID("alice", webView) + "]\n" +
                                  addLogs + "\nEXTERNAL (unchanged) team-a · ClusterRole/edit\n" + kClosing +
                                  "\nDONE " + addLogs + "\n"));
  r = access("check", readLogs);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("ALLOWED: ", 0), 0u) << r.out;

  // Granting it again changes nothing.
  r = access("grant", {"--role", "log-reader", "--target-namespace", "web"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nNo changes.\n"), std::string::npos) << r.out;
  // The last 12 characters are exactly this line with its newline, so no DONE line can follow it.
  EXPECT_EQ(r.out.substr(r.out.size() - 12), "No changes.\n");

  // Replace view by edit in web: the old binding goes first.
  r = access("replace",
             {"--grant-id", ID("alice", webView), "--cluster-role", "edit", "--target-namespace", "web"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string removeView = "REMOVE " + webView.String() + " [" + ID("alice", webView) + "]";
  const std::string addEdit = "ADD " + webEdit.String() + " [" + ID("alice", webEdit) + "]";
  // Kubernetes does not let a binding's roleRef be edited, so a new role takes a delete and a
  // create. The order of the DONE lines shows that the delete ran first.
  EXPECT_EQ(Normal(r.out),
            Normal(header + "KEEP " + webLogs.String() + " [" + ID("alice", webLogs) + "]\n" + removeView +
                   "\n" + addEdit + "\nEXTERNAL (unchanged) team-a · ClusterRole/edit\n" + kClosing +
                   kRemovalsFirst + "\nDONE " + removeView + "\nDONE " + addEdit + "\n"));

  // A dry run shows the removal and writes nothing.
  const std::vector<std::string> bindingsBefore = BindingNames();
  // Drops the writes of the grant and replace steps, so that the count below belongs to the dry
  // run alone.
  ClearRequests();
  r = access("remove", {"--grant-id", ID("alice", webLogs), "--dry-run"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string removeLogs = "REMOVE " + webLogs.String() + " [" + ID("alice", webLogs) + "]";
  EXPECT_EQ(Normal(r.out),
            Normal(header + "KEEP " + webEdit.String() + " [" + ID("alice", webEdit) + "]\n" + removeLogs +
                   "\nEXTERNAL (unchanged) team-a · ClusterRole/edit\n" + kClosing + kRemovalsFirst + "\n"));
  // The two checks complement each other: no changing request was sent, and the same bindings are
  // still there.
  EXPECT_EQ(Writes(), 0u);
  EXPECT_EQ(BindingNames(), bindingsBefore);

  r = access("remove", {"--grant-id", ID("alice", webLogs)});
  ASSERT_EQ(r.status, 0) << r.err;
  // The real run ends like the dry run, plus the DONE line that the dry run must not print.
  EXPECT_EQ(r.out.substr(r.out.rfind(kRemovalsFirst)), kRemovalsFirst + "\nDONE " + removeLogs + "\n");
  // Alice still holds edit in web, but it covers pods and not pods/log, so log access disappears
  // with the Role.
  r = access("check", readLogs);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Normal(r.out), Normal("DENIED\n"));

  // Bad input is refused with the command's message and changes nothing.
  ClearRequests();
  // The args start with the subcommand and leave out the account, which the loop adds. The err
  // text is only the start of the message, so parser details may vary after it.
  struct Refusal {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  // File() runs while this list is built, so the files exist before the first command. An empty
  // grants list is a valid request to remove all managed grants, which is why a missing, null or
  // repeated key must be refused and not read as empty.
  const std::vector<Refusal> refusals = {
      {"unknown grant ID", {"remove", "--grant-id", "nope"}, "unknown grant ID \"nope\""},
      {"external grant",
       {"replace", "--grant-id", externalID, "--cluster-role", "view", "--scope", "cluster"},
       "grant " + externalID + " is external and cannot be changed"},
      {"invalid operation",
       {"check", "--resource", "/pods", "--verb", "get"},
       "resource must be resource or resource/subresource"},
      {"missing file",
       {"apply", "--file", dir_ + "/missing.yaml"},
       "open " + dir_ + "/missing.yaml: no such file or directory"},
      {"file without grants",
       {"apply", "--file", File("empty.yaml", "# nothing yet\n")},
       "access file must explicitly contain grants (use grants: [] to remove managed grants)"},
      {"null grants",
       {"apply", "--file", File("null.json", "{\"grants\": null}")},
       "grants must be an array, not null"},
      {"unknown key",
       {"plan", "--file", File("extra.yaml", "grants: []\nowner: ops\n")},
       "invalid access file: "},
      {"repeated key",
       {"apply", "--file", File("twice.json", "{\"grants\": [], \"grants\": []}")},
       "invalid access file: "},
      {"broken YAML", {"apply", "--file", File("broken.yaml", "grants: [\n")}, "invalid access file: "},
      {"wrong type",
       {"apply", "--file", File("type.json", "{\"grants\": {\"scope\": \"cluster\"}}")},
       "invalid access file: "},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"access", c.args[0], "--username", "alice"};
    // Skips the subcommand, which is already in place: {"remove", "--grant-id", "nope"} runs as
    // access remove --username alice --grant-id nope.
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    r = Tessary(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Normal(r.out), Normal(""));
    EXPECT_EQ(r.err.rfind("Error: " + c.err, 0), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
  }
  // Covers all refusals together, since the request log was cleared once before the loop.
  EXPECT_EQ(Writes(), 0u);

  // bob gets cluster-wide view through the same commands.
  r = Tessary({"access", "grant", "--username", "bob", "--cluster-role", "view", "--scope", "cluster"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ADD cluster-wide · ClusterRole/view [" + ID("bob", clusterView) + "]"),
            std::string::npos);
  // No target namespace is given, so the question spans the whole cluster and a grant in a single
  // namespace could not satisfy it.
  r = Tessary({"access", "check", "--username", "bob", "--resource", "pods", "--verb", "list"});
  EXPECT_EQ(r.status, 0) << r.err;

  // An access file with no grants removes alice's managed grants and leaves the external one.
  r = access("apply", {"--file", File("none.yaml", "grants: []\n")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string removeEdit = "REMOVE " + webEdit.String() + " [" + ID("alice", webEdit) + "]";
  EXPECT_EQ(Normal(r.out), Normal(header + removeEdit + "\nEXTERNAL (unchanged) team-a · ClusterRole/edit\n" +
                                  kClosing + kRemovalsFirst + "\nDONE " + removeEdit + "\n"));
  EXPECT_TRUE(GetObject("rolebindings", "team-a", "oncall"));
  r = access("check", {"--target-namespace", "web", "--resource", "pods", "--verb", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Normal(r.out), Normal("DENIED\n"));
  // The external binding still allows what it allows.
  r = access("check", {"--target-namespace", "team-a", "--resource", "configmaps", "--verb", "delete"});
  EXPECT_EQ(r.status, 0) << r.err;

  // Revoked: the account is gone and the access commands say so.
  r = Tessary({"revoke", "--username", "alice"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = access("list", {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Normal(r.out), Normal(""));
  // The failure comes from looking up the account, before any table header is printed.
  EXPECT_EQ(r.err, "Error: find account: serviceaccounts \"alice\" not found\n");
  r = access("check", {"--resource", "pods", "--verb", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: find account: serviceaccounts \"alice\" not found\n");
}

// Every access subcommand must compare the expected UID before it does anything else. The grant ID
// x does not exist, yet the error is about the UID, which shows that the comparison comes before
// the grant lookup.
TEST_F(AccessSessionTest, ExpectedUIDStopsEveryCommandBeforeOutput) {
  ProcessResult r =
      Tessary({"issue", "--username", "carol", "--access", "none", "--output", dir_ + "/carol.kubeconfig"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Issuing carol's account writes to the cluster, so those requests must be dropped before
  // counting.
  ClearRequests();
  const std::string accessFile = File("carol.yaml", "grants: []\n");
  const std::vector<std::vector<std::string>> commands = {
      {"list"},
      {"grant", "--cluster-role", "view", "--scope", "cluster"},
      {"replace", "--grant-id", "x", "--cluster-role", "view", "--scope", "cluster"},
      {"remove", "--grant-id", "x"},
      {"plan", "--file", accessFile},
      {"apply", "--file", accessFile},
      {"check", "--resource", "pods", "--verb", "list"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    std::vector<std::string> args = {"access", command[0],       "--username",
                                     "carol",  "--expected-uid", "stale-uid"};
    args.insert(args.end(), command.begin() + 1, command.end());
    r = Tessary(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Normal(r.out), Normal(""));
    EXPECT_EQ(r.err, "Error: account UID changed; reload before editing access\n");
  }
  EXPECT_EQ(Writes(), 0u);
  // Writes() ignores access reviews, so this separate count is what proves that check stopped
  // before asking the cluster.
  EXPECT_EQ(CountRequests("POST", "/apis/authorization.k8s.io/v1/subjectaccessreviews"), 0u);
}

}  // namespace
}  // namespace tessary
