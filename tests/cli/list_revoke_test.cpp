/*
 * Runs list and revoke in-process against a test cluster and checks their output, their errors and
 * what remains in the cluster. The fixture starts a server for the test and writes the kubeconfig
 * the commands connect with; its helpers seed accounts and bindings with the labels that mark them
 * as managed. Races are forced without sleeping: a fault rule holds a request at a gate while a
 * second thread changes the cluster and then opens the gate. A final test checks name validation
 * with no cluster at all.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "displaytime/displaytime.h"
#include "run_helper.h"
#include "service/records/ownership.h"
#include "service/registry/registry.h"
#include "support/credentials.h"
#include "support/files.h"
#include "testcluster/server.h"

namespace tessary::cli {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::RunArgs;
using testing::RunResult;

// The cells of one table line: the text split at runs of two or more spaces.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  // The token iterator refers to the regex and does not copy it, so the regex must outlive the
  // loop and cannot be a temporary.
  const std::regex gap(" {2,}");
  // Index -1 asks for the text between the matches. One space does not end a cell, so
  // "ClusterRole/view (cluster)" stays whole.
  for (std::sregex_token_iterator it(line.begin(), line.end(), gap, -1), end; it != end; ++it) {
    cells.push_back(*it);
  }
  return cells;
}

// Comparing cells and not raw text keeps column widths out of the expectations, since UIDs and
// times change from run to run.
std::vector<std::vector<std::string>> Rows(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    rows.push_back(Cells(line));
  }
  return rows;
}

// `tessary list` and `tessary revoke` run in-process against a test cluster,
// connected through the kubeconfig the cluster wrote.
class ListRevokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = testcluster::Server::Start();
    ASSERT_TRUE(started) << started.error().Message();
    server_ = std::move(*started);
    kubeconfig_ = dir_.path() + "/operator.kubeconfig";
    ASSERT_FALSE(server_->WriteOperatorKubeconfig(kubeconfig_));
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, when there may be no server
    // to stop.
    if (server_) {
      server_->Stop();
    }
  }

  RunResult Run(std::vector<std::string> args) {
    // The flag goes right behind the command name: list --namespace x becomes list --kubeconfig
    // path --namespace x. The arguments must not be empty, because begin() + 1 would then point
    // past the end.
    args.insert(args.begin() + 1, {"--kubeconfig", kubeconfig_});
    return RunArgs(args);
  }

  // Holds the next ClusterRoleBinding list, the first step of revoke's
  // binding clean-up, until the test opens it.
  testcluster::FaultRule HoldBindingList() {
    testcluster::FaultRule hold;
    hold.method = "GET";
    hold.path = "/apis/rbac.authorization.k8s.io/v1/clusterrolebindings";
    hold.times = 1;
    // The rule is returned by value, but the shared pointer makes the caller's copy refer to the
    // same gate, so opening it there releases the request held by the server.
    hold.hold = std::make_shared<testcluster::Gate>();
    server_->AddFault(hold);
    return hold;
  }

  void Namespace(const std::string& name) {
    // Several accounts may share a namespace, so it is created only when it is absent. A failed
    // assertion leaves this helper and not the calling test.
    if (!server_->Get("namespaces", "", name)) {
      ASSERT_TRUE(server_->Create("namespaces", {{"metadata", {{"name", name}}}}));
    }
  }
  // Returns the object as the cluster stored it, which is where the tests get the UID and the
  // creation time. The check is an EXPECT because a fatal assertion needs a function returning
  // void; on failure the caller gets a null value.
  json Account(const std::string& ns, const std::string& name, json annotations = json::object()) {
    Namespace(ns);
    json meta = {
        {"name", name},
        {"namespace", ns},
        {"labels",
         {{std::string(service::kManagedByLabel), "tessary"}, {std::string(service::kNameLabel), name}}}};
    // Accounts without annotations get no annotations entry at all, which differs from a history
    // that is present but broken.
    if (!annotations.empty()) {
      meta["annotations"] = std::move(annotations);
    }
    auto created = server_->Create("serviceaccounts", {{"metadata", meta}});
    EXPECT_TRUE(created) << created.error().Message();
    return created ? *created : json();
  }
  // A managed binding of account ns/name to view, labelled with `uid` when given.
  void ViewBinding(const std::string& ns, const std::string& name, const std::string& uid = "") {
    json labels = {{std::string(service::kManagedByLabel), "tessary"},
                   {std::string(service::kNameLabel), name}};
    // The label ties the binding to one particular account and not just to its name. Clean-up
    // removes a leftover without it but keeps one that carries the UID of an account created
    // again.
    if (!uid.empty()) {
      labels[std::string(service::kAccountUIDLabel)] = uid;
    }
    // ClusterRoleBindings have no namespace, so name-view can exist once in the cluster. Calling
    // this for accounts of the same name in two namespaces would collide.
    auto created = server_->Create(
        "clusterrolebindings",
        {{"metadata", {{"name", name + "-view"}, {"labels", labels}}},
         {"subjects", {{{"kind", "ServiceAccount"}, {"name", name}, {"namespace", ns}}}},
         {"roleRef",
          {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "ClusterRole"}, {"name", "view"}}}});
    ASSERT_TRUE(created) << created.error().Message();
  }

  // The text must be a valid RFC 3339 time, because the parsed value is dereferenced without a
  // check.
  static std::string Display(const json& rfc3339) {
    return displaytime::Format(*service::ParseRFC3339(rfc3339.get<std::string>()));
  }

  // Members are destroyed in reverse order, so the server goes before the directory that holds its
  // kubeconfig.
  testsupport::TempDir dir_;
  std::string kubeconfig_;
  std::unique_ptr<testcluster::Server> server_;
};

using testsupport::Cred;

TEST_F(ListRevokeTest, ListPrintsTheAccountsOfTheCluster) {
  // The status column depends on the real clock, so the credentials are placed around the current
  // time: live runs out in ten days, old ran out a day ago.
  const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  const service::Credential live = Cred("live", now - 1h, now + 240h);
  const service::Credential old = Cred("old", now - 48h, now - 24h);
  const json alice = Account(
      "team-a", "alice",
      {{std::string(service::kCredentialsAnnotation), service::EncodeCredentialRegistry({live, old})}});
  ViewBinding("team-a", "alice");
  // A lone brace is not valid JSON, so bob's history cannot be read. The command must still
  // succeed and list alice as usual.
  const json bob = Account("team-b", "bob", {{std::string(service::kCredentialsAnnotation), "{"}});

  RunResult accounts = Run({"list"});
  ASSERT_FALSE(accounts.err) << accounts.err.Message();
  EXPECT_EQ(accounts.err_text, "");
  // alice has two records of which one is unexpired, hence 2/1, and the next expiry is that of
  // live because old has already passed. For bob the counts are unavailable, but his UID and
  // creation time are still shown.
  EXPECT_EQ(Rows(accounts.out),
            (std::vector<std::vector<std::string>>{
                {"USERNAME", "NAMESPACE", "UID", "ACCOUNT_CREATED_AT", "RECORDED/UNEXPIRED",
                 "NEXT_CREDENTIAL_EXPIRY", "BINDINGS"},
                {"alice", "team-a", alice["metadata"]["uid"], Display(alice["metadata"]["creationTimestamp"]),
                 "2/1", displaytime::Format(live.expires_at), "ClusterRole/view (cluster)"},
                {"bob", "team-b", bob["metadata"]["uid"], Display(bob["metadata"]["creationTimestamp"]),
                 "unavailable", "unknown", "-"},
            }));

  RunResult filtered = Run({"list", "--namespace", "team-b", "--credentials"});
  ASSERT_FALSE(filtered.err) << filtered.err.Message();
  const auto rows = Rows(filtered.out);
  // The lines below index into the second row, so a wrong row count has to end the test here.
  ASSERT_EQ(rows.size(), 2u) << filtered.out;
  EXPECT_EQ(rows[1][0], "bob");
  // The note takes the place of the credential cells. Only its beginning is compared, which leaves
  // the parser's own wording open.
  EXPECT_TRUE(rows[1][2].starts_with("History unavailable: invalid credential history for team-b/bob: "))
      << filtered.out;

  RunResult credentials = Run({"list", "--namespace", "team-a", "--credentials"});
  ASSERT_FALSE(credentials.err) << credentials.err.Message();
  EXPECT_EQ(Rows(credentials.out),
            (std::vector<std::vector<std::string>>{
                {"USERNAME", "NAMESPACE", "CREDENTIAL_ID", "CREDENTIAL_NAME", "CREATED_AT", "EXPIRES_AT",
                 "STATUS", "AUDIT_ID"},
                {"alice", "team-a", "live", "alice-token-live", displaytime::Format(live.issued_at),
                 displaytime::Format(live.expires_at), "unexpired", "JTI=live"},
                {"alice", "team-a", "old", "alice-token-old", displaytime::Format(old.issued_at),
                 displaytime::Format(old.expires_at), "expired", "JTI=old"},
            }));

  // A namespace that does not exist is an error and not an empty table, and nothing may have been
  // printed by then.
  RunResult missing = Run({"list", "--namespace", "missing"});
  ASSERT_TRUE(missing.err);
  EXPECT_EQ(missing.err.Message(),
            R"(namespace "missing" must already exist; only issuance may create the account namespace: )"
            R"(namespaces "missing" not found)");
  EXPECT_EQ(missing.out, "");
}

TEST_F(ListRevokeTest, RevokeDeletesTheAccountAndSaysSo) {
  // The UID is read now because it cannot be looked up once the account has been deleted.
  const std::string uid = Account("tessary-users", "alice")["metadata"]["uid"];
  ViewBinding("tessary-users", "alice");
  // This account has the same name in another namespace. The revocation below names no namespace,
  // acts on tessary-users and must leave this one alone.
  Account("team-a", "alice");

  RunResult revoked = Run({"revoke", "--username", "alice"});
  ASSERT_FALSE(revoked.err) << revoked.err.Message();
  EXPECT_EQ(revoked.out,
            "Deleted account tessary-users/alice (UID " + uid + "). All tokens for this UID are invalid.\n");
  EXPECT_FALSE(server_->Get("serviceaccounts", "tessary-users", "alice"));
  EXPECT_FALSE(server_->Get("clusterrolebindings", "", "alice-view"));
  EXPECT_TRUE(server_->Get("serviceaccounts", "team-a", "alice"));

  // The first run left no bindings behind, so this one has nothing to finish and reports that the
  // account was not found.
  RunResult again = Run({"revoke", "--username", "alice"});
  ASSERT_TRUE(again.err);
  EXPECT_EQ(again.err.Message(),
            R"(find account to revoke: find account: serviceaccounts "alice" not found)");
  EXPECT_EQ(again.out, "");
}

TEST_F(ListRevokeTest, RevokeWithFailedCleanupPrintsNoSuccessLine) {
  Account("team-a", "alice");
  ViewBinding("team-a", "alice");
  testcluster::FaultRule refuse;
  refuse.method = "GET";
  refuse.path = "/apis/rbac.authorization.k8s.io/v1/clusterrolebindings";
  refuse.status = 403;
  refuse.body =
      R"({"kind":"Status","apiVersion":"v1","status":"Failure","message":"refused","reason":"Forbidden",)"
      R"("code":403})";
  // The refusal hits the binding list, which comes after the account has been deleted. The tokens
  // are therefore already invalid when the command fails, and the error has to tell both halves.
  server_->AddFault(refuse);

  RunResult revoked = Run({"revoke", "--username", "alice", "--namespace", "team-a"});
  ASSERT_TRUE(revoked.err);
  EXPECT_EQ(revoked.err.Message(),
            "ServiceAccount deleted; token access revoked, but binding cleanup failed: refused");
  EXPECT_EQ(revoked.out, "");
  EXPECT_FALSE(server_->Get("serviceaccounts", "team-a", "alice"));
  // The binding survives the failed clean-up, which gives the second run something to remove.
  EXPECT_TRUE(server_->Get("clusterrolebindings", "", "alice-view"));

  // Revoking the account that is gone finishes the clean-up and says what it removed.
  server_->ClearFaults();
  RunResult finished = Run({"revoke", "--username", "alice", "--namespace", "team-a"});
  ASSERT_FALSE(finished.err) << finished.err.Message();
  EXPECT_EQ(finished.out,
            "Account team-a/alice was already gone; removed the bindings it left behind:\n"
            "  ClusterRoleBinding alice-view\n");
  EXPECT_FALSE(server_->Get("clusterrolebindings", "", "alice-view"));
}

// zed is created again, with a grant, while the revocation waits for its
// binding list: the new account keeps its binding and the output names it,
// after the deletion, or before the not-found error when the account was
// already gone.
TEST_F(ListRevokeTest, RevokeNamesTheBindingsOfAnAccountCreatedAgain) {
  for (const bool alreadyGone : {false, true}) {
    SCOPED_TRACE(alreadyGone ? "already gone" : "deleted");
    // This is the UID of the first account. The one created again gets its own, and the success
    // line must show the deleted one.
    const std::string uid = Account("team-a", "zed")["metadata"]["uid"];
    if (alreadyGone) {
      // Deleting the account directly leaves revoke with nothing to find, but it still goes
      // through the bindings, so the gate is reached in both rounds.
      ASSERT_TRUE(server_->Delete("serviceaccounts", "team-a", "zed"));
    }
    // The rule must be in place before revoke starts, or the list could go through before the
    // account exists again.
    const testcluster::FaultRule hold = HoldBindingList();
    std::thread recreate([&] {
      // Once the list request is held, the old account is already gone, so creating the same name
      // again does not clash with it.
      if (hold.hold->WaitHeld()) {
        ViewBinding("team-a", "zed", Account("team-a", "zed")["metadata"]["uid"]);
      } else {
        ADD_FAILURE() << "the binding list never reached the cluster";
      }
      // The gate is opened on the failure path too, so a list that arrives late is not left
      // waiting and the command can return.
      hold.hold->Open();
    });
    RunResult revoked = Run({"revoke", "--username", "zed", "--namespace", "team-a"});
    // The join comes before the first fatal assertion: leaving the scope with a thread still
    // joinable would end the whole program.
    recreate.join();
    const std::string kept =
        "Kept the bindings of the account team-a/zed created again meanwhile:\n  ClusterRoleBinding "
        "zed-view\n";
    // When the account was already gone the command fails, so the notice goes to standard error
    // and standard output stays empty. After a real deletion it follows the success line on
    // standard output.
    if (alreadyGone) {
      ASSERT_TRUE(revoked.err);
      EXPECT_EQ(revoked.err.Message(),
                R"(find account to revoke: find account: serviceaccounts "zed" not found)");
      EXPECT_EQ(revoked.out, "");
      EXPECT_EQ(revoked.err_text, kept);
    } else {
      ASSERT_FALSE(revoked.err) << revoked.err.Message();
      EXPECT_EQ(revoked.out, "Deleted account team-a/zed (UID " + uid +
                                 "). All tokens for this UID are invalid.\n" + kept);
    }
    EXPECT_TRUE(server_->Get("clusterrolebindings", "", "zed-view"));
    // Out of the way for the next round.
    ASSERT_TRUE(server_->Delete("serviceaccounts", "team-a", "zed"));
    ASSERT_TRUE(server_->Delete("clusterrolebindings", "", "zed-view"));
  }
}

// Standard output that takes no byte, as on a full disk.
class NoSpaceBuffer : public std::streambuf {
 protected:
  // No put area is set, so single characters end up here, and returning eof puts the stream into a
  // failed state. Longer writes go through xsputn, where 0 means that nothing was taken.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// The account is gone even when the report of it cannot be written: the
// error says what was done, bindings removed and kept included.
TEST_F(ListRevokeTest, RevokeThatCannotWriteItsReportSaysWhatItDid) {
  const std::string uid = Account("team-a", "alice")["metadata"]["uid"];
  ViewBinding("team-a", "alice");
  NoSpaceBuffer full;
  std::ostream out(&full);
  std::ostringstream err;
  // RunRevoke is called directly because the test has to supply its own output stream.
  const Error deleted =
      RunRevoke(Context::Background(),
                {"--kubeconfig", kubeconfig_, "--username", "alice", "--namespace", "team-a"}, out, err, "");
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted.Message().rfind("write standard output: ", 0), 0u) << deleted.Message();
  // The report that could not be printed moves into the error, with the UID and the removed
  // binding, so the operator still learns that the account is gone.
  EXPECT_NE(deleted.Message().find(" (deleted account team-a/alice (UID " + uid +
                                   "); all tokens for this UID are invalid; removed ClusterRoleBinding "
                                   "alice-view)"),
            std::string::npos)
      << deleted.Message();
  EXPECT_FALSE(server_->Get("serviceaccounts", "team-a", "alice"));

  // A clean-up of an account already gone, with a binding kept for the
  // account created again while its binding list was held.
  ViewBinding("team-a", "alice");
  // From here alice-view is a leftover of a deleted account. The second run removes it while the
  // thread creates a new alice with a binding of her own.
  const testcluster::FaultRule hold = HoldBindingList();
  std::thread recreate([&] {
    if (hold.hold->WaitHeld()) {
      const std::string again = Account("team-a", "alice")["metadata"]["uid"];
      // This binding is built by hand as a RoleBinding, because ViewBinding would ask for the name
      // alice-view, which the leftover still holds.
      auto created = server_->Create(
          "rolebindings",
          {{"metadata",
            {{"name", "alice-again"},
             {"namespace", "team-a"},
             {"labels",
              {{std::string(service::kManagedByLabel), "tessary"},
               {std::string(service::kNameLabel), "alice"},
               {std::string(service::kAccountUIDLabel), again}}}}},
           {"subjects", {{{"kind", "ServiceAccount"}, {"name", "alice"}, {"namespace", "team-a"}}}},
           {"roleRef",
            {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "ClusterRole"}, {"name", "view"}}}});
      EXPECT_TRUE(created) << created.error().Message();
    } else {
      ADD_FAILURE() << "the binding list never reached the cluster";
    }
    hold.hold->Open();
  });
  // The same stream is passed again and is already in a failed state from the first run.
  const Error cleaned =
      RunRevoke(Context::Background(),
                {"--kubeconfig", kubeconfig_, "--username", "alice", "--namespace", "team-a"}, out, err, "");
  recreate.join();
  ASSERT_TRUE(cleaned);
  EXPECT_EQ(cleaned.Message(),
            "write standard output: the stream failed (account team-a/alice was already gone; removed "
            "ClusterRoleBinding alice-view; kept the bindings of the account team-a/alice created again "
            "meanwhile: RoleBinding team-a/alice-again)");
  // The two bindings part ways on the UID label: alice-view has none and is removed, while
  // alice-again carries the UID of the new account and stays.
  EXPECT_FALSE(server_->Get("clusterrolebindings", "", "alice-view"));
  EXPECT_TRUE(server_->Get("rolebindings", "team-a", "alice-again"));
}

TEST(RevokeCommandTest, NamesAreCheckedBeforeConnecting) {
  testing::NoCluster no_cluster;
  const std::string rule =
      " must be a DNS-1123 label (lowercase letters, digits or hyphens, max 63): a lowercase RFC 1123 label "
      "must "
      "consist of lower case alphanumeric characters or '-', and must start and end with an alphanumeric "
      "character "
      "(e.g. 'my-name',  or '123-abc', regex used for validation is '[a-z0-9]([-a-z0-9]*[a-z0-9])?')";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The username is checked before the namespace: with Alice and Team both invalid, the error
  // names Alice. A missing username fails the same rule as an empty name. In the last row both
  // names pass, so the command gets as far as connecting and fails there.
  const Case cases[] = {
      {{"revoke"}, R"("")" + rule},
      {{"revoke", "--username", "Alice", "--namespace", "Team"}, R"("Alice")" + rule},
      {{"revoke", "--username", "alice", "--namespace", "Team"}, R"("Team")" + rule},
      {{"revoke", "--username", "alice"}, testing::kConnectFailed},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.args.size());
    RunResult r = RunArgs(tc.args);
    ASSERT_TRUE(r.err);
    // The expected text is a prefix, since the connection error may go on with details.
    EXPECT_TRUE(r.err.Message().starts_with(tc.error)) << r.err.Message();
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace tessary::cli
