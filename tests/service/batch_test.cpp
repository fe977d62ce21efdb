/*
 * Exercises PlanBatchIssue and PreviewIssueAccess against a test cluster whose objects are seeded
 * directly into its store. Batch tests build Options with Request, plan them, and compare either
 * the planned entries or the exact first error. Request counts and directory listings taken around
 * the calls show that planning reads but does not write. Preview tests check which bindings are
 * reported for an account and how each is classified, including for accounts that do not exist.
 * Since counts run from the last ClearRequests, each test seeds first, clears, and then makes its
 * calls.
 */
#include "service/batch/batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "account_fixture.h"
#include "support/files.h"

namespace tessary::service {
namespace {

namespace fs = std::filesystem;
using testing::json;

// Has a temporary directory of its own that hides the fixture's member of the same name. The
// operator's kubeconfig is in the fixture's directory and so stays out of Files().
class BatchTest : public testing::AccountClusterTest {
 protected:
  // The base set-up has to run first, since it starts the server the objects are created in. The
  // view ClusterRole and the reader Role have empty rules because planning only needs them to be
  // found. The alias link gives a second spelling for files in out.
  void SetUp() override {
    AccountClusterTest::SetUp();
    root_ = fs::canonical(dir_.path()).string();
    fs::create_directories(root_ + "/out");
    fs::create_directory_symlink(root_ + "/out", root_ + "/alias");
    MustCreate("clusterroles", {{"metadata", {{"name", "view"}}}, {"rules", json::array()}});
    Namespace("team-a");
    MustCreate("roles",
               {{"metadata", {{"name", "reader"}, {"namespace", "team-a"}}}, {"rules", json::array()}});
  }

  // A request for account tessary-users/<username> with the default cluster-wide view grant.
  Options Request(const std::string& username) const {
    // Grants and expected_uid stay unset. Without a grant list, the mode and role name describe
    // one implied grant, here cluster-wide view.
    Options o;
    o.username = username;
    o.namespace_name = "tessary-users";
    o.duration = "24h";
    o.mode = "cluster";
    o.role_name = "view";
    o.output = root_ + "/out/" + username + ".kubeconfig";
    return o;
  }

  Expected<std::vector<BatchIssueEntry>> Plan(const std::vector<Options>& requests) {
    return service_->PlanBatchIssue(ctx_, requests);
  }

  // Everything below the temporary directory, to show that planning created nothing.
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    // Links to directories are not entered, so a file in out is listed once and not again under
    // alias.
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      out.push_back(entry.path().string());
    }
    // Directory iteration has no fixed order; without sorting, two listings of the same files
    // could differ.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Requests other than reads.
  std::size_t Writes() const { return server_->CountRequests() - server_->CountRequests("GET"); }

  testsupport::TempDir dir_;
  std::string root_;
};

TEST_F(BatchTest, PlansEveryAccountInOrderWithoutWriting) {
  const std::string aliceUID = Account("tessary-users", "alice")["metadata"]["uid"];
  // carol exists but is not labelled as an account yet: issuance will adopt her.
  const std::string carolUID =
      MustCreate("serviceaccounts",
                 {{"metadata", {{"name", "carol"}, {"namespace", "tessary-users"}}}})["metadata"]["uid"];
  ManagedBinding("", "tessary-alice-view", "ClusterRole", "view", "tessary-users", "alice");

  Options alice = Request("alice");
  Options bob = Request("bob");  // does not exist yet
  // A list that is set but empty differs from an unset one: bob asks for no access at all, while
  // alice, who leaves it unset, gets the implied view grant.
  bob.grants = std::vector<GrantSpec>{};
  Options carol = Request("carol");
  carol.grants = std::vector<GrantSpec>{{"namespace", "team-a", "Role", "reader"}};
  // This matches the stored account, so planning accepts it. alice leaves hers empty and has it
  // filled in from the account that was read.
  carol.expected_uid = carolUID;
  const std::vector<std::string> before = Files();
  server_->ClearRequests();

  auto planned = Plan({alice, bob, carol});
  ASSERT_TRUE(planned) << planned.error().Message();
  ASSERT_EQ(planned->size(), 3u);
  const BatchIssueEntry& a = (*planned)[0];
  const BatchIssueEntry& b = (*planned)[1];
  const BatchIssueEntry& c = (*planned)[2];

  EXPECT_EQ(a.options.username, "alice");
  EXPECT_TRUE(a.existing);
  // The planned options now name the exact account that was seen. For bob, who does not exist, the
  // UID stays empty.
  EXPECT_EQ(a.options.expected_uid, aliceUID);
  EXPECT_EQ(a.access.account.uid, aliceUID);
  // Planning does not turn the implied grant into an explicit list; the options keep the unset
  // state for issuance.
  EXPECT_FALSE(a.options.grants.has_value());
  ASSERT_EQ(a.access.grants.size(), 1u);
  EXPECT_EQ(a.access.grants[0].binding_name, "tessary-alice-view");

  EXPECT_FALSE(b.existing);
  EXPECT_EQ(b.options.expected_uid, "");
  EXPECT_EQ(b.access.account.uid, "");
  ASSERT_TRUE(b.options.grants.has_value());  // an empty list stays an empty list
  EXPECT_TRUE(b.options.grants->empty());

  EXPECT_TRUE(c.existing);
  EXPECT_EQ(c.options.expected_uid, carolUID);
  EXPECT_EQ(c.options.grants, carol.grants);
  EXPECT_EQ(c.options.output, carol.output);
  EXPECT_EQ(c.options.duration, "24h");

  EXPECT_EQ(Writes(), 0u);
  EXPECT_EQ(Files(), before);

  // Per account: the role (and namespace) reads of the preflight, one
  // ServiceAccount read and the two cluster-wide binding lists; nothing shared.
  // bob's empty grant list means no grant, so only alice's implied grant reads view.
  EXPECT_EQ(server_->CountRequests("GET", "/apis/rbac.authorization.k8s.io/v1/clusterroles/view"), 1u);
  EXPECT_EQ(server_->CountRequests("GET", "/api/v1/namespaces/team-a"), 1u);
  EXPECT_EQ(
      server_->CountRequests("GET", "/apis/rbac.authorization.k8s.io/v1/namespaces/team-a/roles/reader"), 1u);
  EXPECT_EQ(server_->CountRequests("GET", "/api/v1/namespaces/tessary-users/serviceaccounts/*"), 3u);
  EXPECT_EQ(server_->CountRequests("GET", "/apis/rbac.authorization.k8s.io/v1/clusterrolebindings"), 3u);
  EXPECT_EQ(server_->CountRequests("GET", "/apis/rbac.authorization.k8s.io/v1/rolebindings"), 3u);
  // The counts above add up to this total: 1 ClusterRole, 1 namespace and 1 Role read, plus 3
  // accounts with 3 reads each, gives 12. The sum rules out a request to some other path.
  EXPECT_EQ(server_->CountRequests(), 12u);
}

TEST_F(BatchTest, OutputPathsAreMadeAbsolute) {
  const fs::path previous = fs::current_path();
  fs::current_path(root_);
  Options alice = Request("alice");
  alice.output = "alias/../out/alice.kubeconfig";
  auto planned = Plan({alice});
  // Restored before the first assertion, because a failing ASSERT leaves the function and later
  // tests would then run in root_.
  fs::current_path(previous);
  ASSERT_TRUE(planned) << planned.error().Message();
  // Cleaned, but not resolved: the operator sees the path as written.
  EXPECT_EQ((*planned)[0].options.output, root_ + "/out/alice.kubeconfig");
}

TEST_F(BatchTest, FirstFailingAccountStopsPlanning) {
  Account("tessary-users", "alice");
  // dora's history is not JSON at all, whereas erin's below parses but holds a credential ID with
  // a space in it.
  Account("tessary-users", "dora", {{std::string(kCredentialsAnnotation), "{not json"}});
  Account("tessary-users", "erin",
          {{std::string(kCredentialsAnnotation),
            R"({"version":1,"items":[{"id":"a b","idSource":"jti","issuedAt":"2025-03-01T09:30:00Z"}]})"}});
  // The finalizer keeps the object in the store after the delete, so it is found as an account in
  // the middle of deletion and not as a missing one.
  MustCreate("serviceaccounts", {{"metadata",
                                  {{"name", "gone"},
                                   {"namespace", "tessary-users"},
                                   {"labels", ManagedLabels("gone")},
                                   {"finalizers", {"example.com/hold"}}}}});
  ASSERT_TRUE(server_->Delete("serviceaccounts", "tessary-users", "gone"));
  // These occupy paths used in the table: a file where a directory is needed, an existing output,
  // and a link whose target does not exist.
  dir_.Write("plain-file", "x");
  dir_.Write("out/taken.kubeconfig", "operator's file");
  fs::create_symlink(root_ + "/nowhere", root_ + "/out/dangling.kubeconfig");

  // Takes the default request and applies one change, so that each case differs from a valid
  // request only in what it tests.
  const auto with = [this](const std::string& username, auto change) {
    Options o = Request(username);
    change(o);
    return o;
  };
  struct Case {
    const char* name;
    std::vector<Options> requests;
    std::string want;
  };
  // Errors start with the account they belong to, except for the empty batch, which has none. The
  // repeated alice gets a different output so that the account and not the path is the duplicate.
  // The two shared.kubeconfig paths differ as text but resolve to one file in out, and the message
  // still quotes the alias spelling.
  const std::vector<Case> cases = {
      {"no request", {}, "at least one account is required"},
      {"same account twice",
       {Request("alice"), with("alice", [&](Options& o) { o.output = root_ + "/out/other.kubeconfig"; })},
       "tessary-users/alice: duplicate account"},
      {"invalid request",
       {Request("alice"), with("bob", [](Options& o) { o.duration = "5m"; })},
       "tessary-users/bob: " + ParseDuration("5m").error().Message()},
      {"missing role",
       {with("bob", [](Options& o) { o.role_name = "no-such-role"; })},
       "tessary-users/bob: ClusterRole no-such-role must exist: clusterroles.rbac.authorization.k8s.io "
       "\"no-such-role\" not found"},
      // The accounts are checked together; the error is still the first
      // account's, though the third one fails at once without a request.
      {"an earlier account's error wins",
       {with("bob", [](Options& o) { o.role_name = "no-such-role"; }), Request("alice"), Request("alice")},
       "tessary-users/bob: ClusterRole no-such-role must exist: clusterroles.rbac.authorization.k8s.io "
       "\"no-such-role\" not found"},
      {"bad API server URL",
       {with("bob", [](Options& o) { o.server = "https://user:pw@example.com"; })},
       "tessary-users/bob: API server must be an http(s) URL without credentials"},
      {"missing output directory",
       {with("bob", [&](Options& o) { o.output = root_ + "/missing/bob.kubeconfig"; })},
       "tessary-users/bob: output directory: resolve " + root_ + "/missing: no such file or directory"},
      {"output parent is a file",
       {with("bob", [&](Options& o) { o.output = root_ + "/plain-file/bob.kubeconfig"; })},
       "tessary-users/bob: output parent must be a directory"},
      {"same file through a symbolic link",
       {with("alice", [&](Options& o) { o.output = root_ + "/out/shared.kubeconfig"; }),
        with("bob", [&](Options& o) { o.output = root_ + "/alias/shared.kubeconfig"; })},
       "tessary-users/bob: duplicate output path " + root_ + "/alias/shared.kubeconfig"},
      {"existing output",
       {with("bob", [&](Options& o) { o.output = root_ + "/alias/taken.kubeconfig"; })},
       "tessary-users/bob: output already exists: " + root_ + "/alias/taken.kubeconfig"},
      {"dangling symbolic link at the output",
       {with("bob", [&](Options& o) { o.output = root_ + "/out/dangling.kubeconfig"; })},
       "tessary-users/bob: output already exists: " + root_ + "/out/dangling.kubeconfig"},
      {"account being deleted",
       {Request("alice"), Request("gone")},
       "tessary-users/gone: account is being deleted"},
      {"account re-created since review",
       {with("alice", [](Options& o) { o.expected_uid = "uid-from-the-review"; })},
       "tessary-users/alice: account UID changed; review the account again"},
      {"reviewed account deleted since",
       {with("bob", [](Options& o) { o.expected_uid = "uid-from-the-review"; })},
       "tessary-users/bob: account UID changed; review the account again"},
  };
  // Taken after the files above are in place, so the comparison at the end covers the planning
  // calls alone.
  const std::vector<std::string> before = Files();
  server_->ClearRequests();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto planned = Plan(c.requests);
    ASSERT_FALSE(planned);
    EXPECT_EQ(planned.error().Message(), c.want);
  }

  // An unreadable history stops the batch before anything is issued.
  auto corrupt = Plan({Request("alice"), Request("dora")});
  ASSERT_FALSE(corrupt);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test; the
  // detail after it is left open.
  EXPECT_EQ(corrupt.error().Message().rfind("tessary-users/dora: credential history: ", 0), 0u)
      << corrupt.error().Message();
  // So does a record the account list only sets aside: issuance reads it strictly.
  auto setAside = Plan({Request("alice"), Request("erin")});
  ASSERT_FALSE(setAside);
  // In the ID "a b" the space is at offset 1, and a space is not a visible character.
  EXPECT_EQ(
      setAside.error().Message(),
      "tessary-users/erin: credential history: invalid credential record for tessary-users/erin: items[0]: "
      "credential ID has a byte outside visible ASCII at offset 1");

  // One check at the end covers the whole table and both history cases: none of the refused
  // batches sent a write or left a file behind.
  EXPECT_EQ(Writes(), 0u);
  EXPECT_EQ(Files(), before);
}

TEST_F(BatchTest, ClusterRoleIntoTheAccountsOwnNewNamespace) {
  // Issuance creates its own namespace, so a ClusterRole may be bound there
  // before it exists; a Role cannot be.
  Options bindView = Request("bob");
  // This namespace is not seeded anywhere. It is both the account's namespace and the grant's,
  // which is what makes the missing namespace acceptable.
  bindView.namespace_name = "fresh-team";
  bindView.mode = "namespace";
  bindView.role_namespace = "fresh-team";
  auto planned = Plan({bindView});
  ASSERT_TRUE(planned) << planned.error().Message();
  EXPECT_FALSE((*planned)[0].existing);

  // Same account and target, but now the grant names a Role, which lives inside a namespace and so
  // cannot exist before it does.
  Options bindRole = bindView;
  bindRole.mode = "role";
  bindRole.role_name = "reader";
  planned = Plan({bindRole});
  ASSERT_FALSE(planned);
  EXPECT_EQ(
      planned.error().Message().rfind("fresh-team/bob: namespace \"fresh-team\" must already exist; only "
                                      "issuance may create the account namespace: ",
                                      0),
      0u)
      << planned.error().Message();
}

// Uses the plain cluster without seeded roles: the bindings name view and edit although neither
// exists, and the preview reports them from the bindings alone.
class PreviewIssueAccessTest : public testing::AccountClusterTest {};

TEST_F(PreviewIssueAccessTest, AccountThatDoesNotExistYet) {
  Namespace("tessary-users");
  const json rbac = "rbac.authorization.k8s.io";
  // Kubernetes puts each authenticated identity in this group, service accounts included, so the
  // binding would apply to bob as soon as he exists.
  Binding("", "everyone-views", "ClusterRole", "view",
          json::array({{{"kind", "Group"}, {"apiGroup", rbac}, {"name", "system:authenticated"}}}));
  // Made for an earlier account of the same name, which was deleted.
  json labels = ManagedLabels("bob");
  // With no current account there is no UID this label could match, so the binding counts as stale
  // although its name labels fit bob.
  labels[std::string(kAccountUIDLabel)] = "uid-of-the-old-bob";
  Binding("team-a", "tessary-bob-old", "ClusterRole", "edit",
          json::array({SASubject("tessary-users", "bob")}), labels);
  server_->ClearRequests();

  // The UID passed in is not held against the missing account: the preview succeeds and reports an
  // empty UID. PlanBatchIssue refuses the same situation with "account UID changed".
  auto state = service_->PreviewIssueAccess(ctx_, "tessary-users", "bob", "ignored-uid");
  ASSERT_TRUE(state) << state.error().Message();
  EXPECT_EQ(state->account, (AccountRef{"tessary-users", "bob", ""}));
  EXPECT_TRUE(state->credentials.empty());
  EXPECT_EQ(state->credential_error, "");
  ASSERT_EQ(state->grants.size(), 2u);
  EXPECT_EQ(state->grants[0].binding_name, "everyone-views");
  EXPECT_EQ(state->grants[0].source, "external");
  EXPECT_EQ(state->grants[1].binding_name, "tessary-bob-old");
  EXPECT_EQ(state->grants[1].source, "stale account UID");
  // One ServiceAccount read and the two binding lists.
  EXPECT_EQ(server_->CountRequests(), 3u);
}

// A binding with only the name labels is no account's own: the preview shows
// it as stale, as issuance will refuse it, whether the account exists or not.
TEST_F(PreviewIssueAccessTest, BindingWithoutAccountUIDIsStale) {
  Binding("", "carol-admin", "ClusterRole", "cluster-admin",
          json::array({SASubject("tessary-users", "carol")}), ManagedLabels("carol"));
  // The missing account has to come first. Both passes share one cluster and one binding, and the
  // account created in the second pass stays.
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "existing account" : "new account");
    if (existing) {
      Account("tessary-users", "carol");
    }
    auto state = service_->PreviewIssueAccess(ctx_, "tessary-users", "carol", "");
    ASSERT_TRUE(state) << state.error().Message();
    ASSERT_EQ(state->grants.size(), 1u);
    EXPECT_EQ(state->grants[0].source, "stale account UID");
    // Labels saying who manages the binding are not enough; without a matching account UID it is
    // not treated as managed.
    EXPECT_FALSE(state->grants[0].managed);
  }
}

TEST_F(PreviewIssueAccessTest, UnmanagedServiceAccountIsPreviewedAsItIs) {
  const std::string uid = MustCreate(
      "serviceaccounts", {{"metadata", {{"name", "ci"}, {"namespace", "default"}}}})["metadata"]["uid"];
  // The subject names no namespace, and the preview still attributes the binding to ci in default,
  // the namespace the binding is in.
  Binding("default", "ci-edit", "ClusterRole", "edit", json::array({SASubject("", "ci")}));
  auto state = service_->PreviewIssueAccess(ctx_, "default", "ci", "");
  ASSERT_TRUE(state) << state.error().Message();
  EXPECT_EQ(state->account.uid, uid);
  ASSERT_EQ(state->grants.size(), 1u);
  // The account carries no labels of ours and is still reported with its UID; its binding has none
  // either and is therefore external.
  EXPECT_EQ(state->grants[0].source, "external");
}

TEST_F(PreviewIssueAccessTest, Refusals) {
  // Held by a finalizer, so the delete below leaves it in the store as an account being deleted.
  MustCreate(
      "serviceaccounts",
      {{"metadata", {{"name", "gone"}, {"namespace", "default"}, {"finalizers", {"example.com/hold"}}}}});
  ASSERT_TRUE(server_->Delete("serviceaccounts", "default", "gone"));
  // No account named flaky is created, so without the fault this read would find nothing. The 500
  // makes it a failed read, which must not pass for an account that does not exist yet.
  server_->AddFault({"GET", "/api/v1/namespaces/default/serviceaccounts/flaky", 500, "", {}, false, 1});
  server_->ClearRequests();

  struct Case {
    const char* name;
    std::string ns;
    std::string username;
    std::string want;
  };
  // The first two expected texts come from ValidateName itself, so they follow its wording; what
  // is tested is that the preview passes that error on unchanged.
  const Case cases[] = {
      {"invalid namespace", "Team", "bob", ValidateName("Team").Message()},
      {"invalid username", "default", "bob_1", ValidateName("bob_1").Message()},
      {"being deleted", "default", "gone", "account is being deleted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = service_->PreviewIssueAccess(ctx_, c.ns, c.username, "");
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().Message(), c.want);
  }
  // Names are checked before any request; the binding lists go out with the
  // account read and are cancelled when the account is on its way out.
  EXPECT_EQ(server_->CountRequests("GET", "/api/v1/namespaces/*/serviceaccounts/*"), 1u);
  // An upper bound, because cancelled lists may or may not have reached the server: 1 account read
  // plus 0 to 2 lists.
  EXPECT_LE(server_->CountRequests(), 3u);

  // Runs after the counts, which its own requests would otherwise raise.
  auto flaky = service_->PreviewIssueAccess(ctx_, "default", "flaky", "");
  ASSERT_FALSE(flaky);
  EXPECT_TRUE(flaky.error().Is(ErrorKind::kServerError)) << flaky.error().Message();
}

}  // namespace
}  // namespace tessary::service
