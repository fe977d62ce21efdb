/*
 * Drives a whole issuance through service_->Issue against an API server run by the fixture and
 * checks what each run leaves behind. A run is judged from several sides: the operation lines in
 * Result, the objects stored on the server, the requests it received, and the kubeconfig file on
 * disk. An Error tests true when it holds a failure, so ASSERT_FALSE around Issue means success.
 * The order of the lines is part of the contract: the output file is reserved first, then
 * namespace, account, bindings, token and credential record follow, and the file is written last.
 * A run that fails after the reservation ends with a cleanup line instead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/format.h"
#include "issue_fixture.h"
#include "service/issue/issue_steps.h"
#include "service/service.h"
#include "support/credentials.h"

namespace tessary::service {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::json;

using testsupport::kUUIDv4;

// Adds nothing to its base and only gives the tests below a suite name of their own. Each test
// gets a new fixture object, so server contents built up in one test do not have to be undone for
// the next.
class IssueFlowTest : public testing::IssueTest {};

TEST_F(IssueFlowTest, BrandNewAccountGetsEverythingInOrder) {
  const Options request = Request("alice");
  // Drops whatever the fixture setup sent, so that the count further down starts from zero. The
  // steps listed there add up as 1 + 4 + 2 + 1 + 12 + 1 + 2 = 23; a change that adds or saves a
  // single request has to update both the number and that list.
  server_->ClearRequests();
  Result result;
  ASSERT_FALSE(service_->Issue(ctx_, request, result)) << RequestList();

  const std::string path = request.output;
  // The binding name is derived from the account's UID as well as its grant, so it can be worked
  // out only after Issue has filled in result.uid.
  const std::string binding = BindingOf("alice", result.uid, ClusterGrant("cluster-admin"));
  // ElementsAre demands exactly these seven lines in exactly this order. The dash before a slash
  // stands where a namespace would be, for objects that have none, such as the Namespace and the
  // ClusterRoleBinding. The token is recorded on the account before the file is written, so a
  // token that reaches the file is already in the history.
  EXPECT_THAT(
      Lines(result),
      ElementsAre("created kubeconfig " + path + " reserved",  //
                  "created Namespace \u2014/tessary-users", "created ServiceAccount tessary-users/alice",
                  "created ClusterRoleBinding \u2014/" + binding,
                  "issued TokenRequest tessary-users/alice/token",
                  "updated ServiceAccount tessary-users/alice credentials",
                  "updated kubeconfig " + path + " written"));
  // Requests of a first issuance with the default access (23):
  //   preflight: the ClusterRole (1);
  //   namespace read + create, ServiceAccount read + create (4);
  //   grants: the bindings of the account just read (ClusterRoleBindings,
  //     RoleBindings: 2), plan on that state (role 1), apply (plan again 4,
  //     dry-run create 1, re-check 3, account check 1, role 1, create 1,
  //     account check after the create 1) (12);
  //   TokenRequest (1); recording: read + update (2).
  EXPECT_EQ(server_->CountRequests(), 23u) << RequestList();
  // The total alone would not notice one token too many offset by one read too few, so the token
  // call is also counted by itself.
  EXPECT_EQ(server_->CountRequests("POST", "/api/v1/namespaces/tessary-users/serviceaccounts/alice/token"),
            1u);

  // The account and the namespace carry the ownership labels; pods get no token.
  auto ns = server_->Get("namespaces", "", "tessary-users");
  // ASSERT rather than EXPECT, because the next statement dereferences the value and must not run
  // when the namespace is absent.
  ASSERT_TRUE(ns);
  // The API server adds its own kubernetes.io/metadata.name label to every namespace.
  json nsLabels = (*ns)["metadata"]["labels"];
  // Without this the comparison below would fail on a label that issuance did not write. Comparing
  // the whole label map, not single keys, also catches labels that should not be there.
  nsLabels.erase("kubernetes.io/metadata.name");
  EXPECT_EQ(nsLabels, testing::AccountClusterTest::ManagedLabels("alice"));
  auto sa = server_->Get("serviceaccounts", "tessary-users", "alice");
  ASSERT_TRUE(sa);
  EXPECT_EQ((*sa)["metadata"]["labels"], testing::AccountClusterTest::ManagedLabels("alice"));
  EXPECT_EQ((*sa)["automountServiceAccountToken"], false);
  EXPECT_EQ(result.uid, (*sa)["metadata"]["uid"]);
  EXPECT_TRUE(Exists("clusterrolebindings", "", binding));

  // The credential is the token's own, and it is recorded.
  EXPECT_EQ(result.output, path);
  // "jti" says that the ID was read from the token's own claim.
  // TokensWithoutUsableClaimsStillIssue covers the other source, "local", where the ID is made up
  // on this side.
  EXPECT_EQ(result.credential.id_source, "jti");
  EXPECT_EQ(result.credential.subject, "system:serviceaccount:tessary-users:alice");
  // The user entry in the kubeconfig carries the credential ID in its name, so two files issued
  // for one account have different user names.
  EXPECT_EQ(result.credential.kubeconfig_user, "alice-token-" + result.credential.id);
  EXPECT_EQ(result.expiry, result.credential.expires_at);
  EXPECT_EQ(result.credential.expires_at - result.credential.issued_at, std::chrono::hours(24));
  EXPECT_FALSE(result.access_report);
  // Exactly one entry: the history on the account starts with this credential and holds nothing
  // else for a new account.
  EXPECT_THAT(RecordedIDs("tessary-users", "alice"), ElementsAre(result.credential.id));

  // The file: mode 0600, the token, the default context namespace.
  EXPECT_EQ(ModeOf(path), 0600u);
  const YAML::Node doc = YAML::Load(ReadFile(path));
  EXPECT_EQ(doc["current-context"].as<std::string>(), "alice@testcluster");
  // The only grant here is cluster-wide and so offers no namespace; the context then falls back to
  // "default".
  EXPECT_EQ(doc["contexts"][0]["context"]["namespace"].as<std::string>(), "default");
  EXPECT_EQ(doc["clusters"][0]["cluster"]["server"].as<std::string>(), server_->URL());
  // The file stores the certificate in base64, while the server hands out plain PEM, so it is
  // decoded before the comparison.
  EXPECT_EQ(Base64Decode(doc["clusters"][0]["cluster"]["certificate-authority-data"].as<std::string>()),
            server_->CAPEM());
  EXPECT_EQ(doc["users"][0]["name"].as<std::string>(), result.credential.kubeconfig_user);
  // The credential ID is also kept as an extension of the user entry, so a file can be matched
  // with the account's history without decoding its token.
  EXPECT_EQ(doc["users"][0]["user"]["extensions"][0]["extension"]["id"].as<std::string>(),
            result.credential.id);
  EXPECT_FALSE(doc["users"][0]["user"]["token"].as<std::string>().empty());
}

// Runs the same request twice for one account. The second run must find the namespace, account and
// binding of the first and report them as reused, yet still make a new token with its own ID.
TEST_F(IssueFlowTest, IssuingAgainReusesAndSharesTheGrant) {
  Result first;
  ASSERT_FALSE(service_->Issue(ctx_, Request("alice"), first));
  Options again = Request("alice");
  // A second path is needed because issuance refuses an output that already exists, and the first
  // run left its file in place.
  again.output = OutputPath("alice-2");
  Result second;
  ASSERT_FALSE(service_->Issue(ctx_, again, second));

  const std::string binding = BindingOf("alice", first.uid, ClusterGrant("cluster-admin"));
  EXPECT_THAT(Lines(second), ElementsAre("created kubeconfig " + again.output + " reserved",
                                         "reused Namespace \u2014/tessary-users",
                                         "reused ServiceAccount tessary-users/alice",
                                         "reused ClusterRoleBinding \u2014/" + binding + " shared",
                                         "issued TokenRequest tessary-users/alice/token",
                                         "updated ServiceAccount tessary-users/alice credentials",
                                         "updated kubeconfig " + again.output + " written"));
  EXPECT_EQ(second.uid, first.uid);
  EXPECT_NE(second.credential.id, first.credential.id);
  // Newest first.
  EXPECT_THAT(RecordedIDs("tessary-users", "alice"), ElementsAre(second.credential.id, first.credential.id));
}

// A binding made by an older version carries the account's UID but no grant
// ID; issuance brings its labels up to date and keeps using it.
TEST_F(IssueFlowTest, LegacyBindingIsRelabelledAndShared) {
  // An issuance with mode "none" creates the account without any binding. That supplies the real
  // UID for the hand-made binding below and leaves no other binding that could satisfy the later
  // request.
  Result first;
  ASSERT_FALSE(service_->Issue(ctx_, Request("alice", "none", ""), first));
  json labels = ManagedLabels("alice");
  // Only the UID label is added to the managed labels. The grant ID is left out on purpose, since
  // its absence is what makes issuance relabel the binding.
  labels[std::string(kAccountUIDLabel)] = first.uid;
  // The name "old-view" differs from what BindingOf gives for this grant, so the binding can be
  // recognised only by its labels and contents, not by its name.
  Binding("", "old-view", "ClusterRole", "view", json::array({SASubject("tessary-users", "alice")}), labels);
  Options again = Request("alice", "cluster", "view");
  again.output = OutputPath("alice-2");
  Result second;
  ASSERT_FALSE(service_->Issue(ctx_, again, second));
  // The one binding gives two lines: first the label update, then its reuse. The request itself
  // needs no "created" line, because the relabelled binding already supplies the grant.
  EXPECT_THAT(Lines(second), ElementsAre("created kubeconfig " + again.output + " reserved",
                                         "reused Namespace \u2014/tessary-users",
                                         "reused ServiceAccount tessary-users/alice",
                                         "updated ClusterRoleBinding \u2014/old-view labels",
                                         "reused ClusterRoleBinding \u2014/old-view shared",
                                         "issued TokenRequest tessary-users/alice/token",
                                         "updated ServiceAccount tessary-users/alice credentials",
                                         "updated kubeconfig " + again.output + " written"));
  const json binding = Stored("clusterrolebindings", "", "old-view");
  // After the update the labels must equal those of a newly made binding, so the next run sees no
  // difference between the two.
  EXPECT_EQ(binding["metadata"]["labels"],
            json(GrantLabels({"tessary-users", "alice", first.uid}, ClusterGrant("view"))));
  EXPECT_FALSE(Exists("clusterrolebindings", "", BindingOf("alice", first.uid, ClusterGrant("view"))))
      << "no second binding for the same grant";
}

// The second request names only a role in team-a, while the account already holds the cluster-wide
// view grant. Requests add to what is there: the result must list both, the newly created binding
// before the one that is kept.
TEST_F(IssueFlowTest, AddsRequestedGrantsAndKeepsExistingOnes) {
  Result first;
  ASSERT_FALSE(service_->Issue(ctx_, Request("alice", "cluster", "view"), first));
  Options more = Request("alice", "role", "reader", "team-a");
  more.output = OutputPath("alice-2");
  Result second;
  ASSERT_FALSE(service_->Issue(ctx_, more, second));
  // Both names use first.uid, which is right only because the second run reuses the same account.
  // A recreated account would have another UID and so other binding names.
  const std::string reader = BindingOf("alice", first.uid, NamespaceGrant("team-a", "Role", "reader"));
  const std::string view = BindingOf("alice", first.uid, ClusterGrant("view"));
  EXPECT_THAT(
      Lines(second),
      ElementsAre("created kubeconfig " + more.output + " reserved", "reused Namespace \u2014/tessary-users",
                  "reused ServiceAccount tessary-users/alice", "created RoleBinding team-a/" + reader,
                  "reused ClusterRoleBinding \u2014/" + view + " shared",
                  "issued TokenRequest tessary-users/alice/token",
                  "updated ServiceAccount tessary-users/alice credentials",
                  "updated kubeconfig " + more.output + " written"));
  EXPECT_TRUE(Exists("clusterrolebindings", "", view)) << "issuance never removes a grant";
  EXPECT_TRUE(Exists("rolebindings", "team-a", reader));
  // The role grant decides the context namespace.
  EXPECT_EQ(YAML::Load(ReadFile(more.output))["contexts"][0]["context"]["namespace"].as<std::string>(),
            "team-a");
}

// Mode "none" is tried on two accounts: alice, who already holds a grant from the first issuance,
// and bob, who does not exist yet. Neither run may mention a binding, and alice's grant must still
// be there at the end.
TEST_F(IssueFlowTest, ModeNoneWritesNoBindingLinesEvenWithExistingGrants) {
  Result first;
  ASSERT_FALSE(service_->Issue(ctx_, Request("alice", "cluster", "view"), first));
  for (const char* name : {"alice", "bob"}) {
    SCOPED_TRACE(name);
    Options none = Request(name, "none", "");
    none.output = OutputPath(std::string(name) + "-none");
    Result result;
    // Cleared inside the loop, so that the count of two RBAC requests below applies to each
    // account separately.
    server_->ClearRequests();
    ASSERT_FALSE(service_->Issue(ctx_, none, result));
    for (const std::string& line : Lines(result)) {
      EXPECT_EQ(line.find("Binding"), std::string::npos) << line;
    }
    // Six lines are the seven of a full issuance less the binding: file reserved, Namespace,
    // ServiceAccount, TokenRequest, credentials recorded, file written. This also catches an extra
    // line that does not contain the word "Binding".
    EXPECT_EQ(Lines(result).size(), 6u) << ::testing::PrintToString(Lines(result));
    // Only the bindings labelled with the account's name are read, to find
    // any an earlier account of that name left behind.
    EXPECT_EQ(server_->CountRequests("", "/apis/rbac.authorization.k8s.io/*"), 2u) << RequestList();
    // The count shows how many RBAC requests were sent, and this loop shows that each was narrowed
    // by a label selector. An unfiltered list of the cluster's bindings would pass the count but
    // fail here.
    for (const auto& r : server_->Requests()) {
      if (r.path.starts_with("/apis/rbac.authorization.k8s.io/")) {
        EXPECT_THAT(r.query, ::testing::StartsWith("labelSelector=")) << r.path;
      }
    }
    EXPECT_EQ(YAML::Load(ReadFile(none.output))["contexts"][0]["context"]["namespace"].as<std::string>(),
              "default");
  }
  EXPECT_TRUE(Exists("clusterrolebindings", "", BindingOf("alice", first.uid, ClusterGrant("view"))));
}

// The context namespace comes from the first grant that has one, in the order given. Each case
// uses its own user name, so its output path is new and no grant from an earlier case can
// influence the result.
TEST_F(IssueFlowTest, ContextNamespaceFollowsTheFirstNamespacedGrant) {
  struct Case {
    std::string name;
    Options request;
    std::string want;
  };
  Options explicitGrants = Request("e");
  // The first grant has no namespace and is skipped; of the next two, team-b comes first and wins.
  // Since team-a sorts before team-b, this case would fail if the grants were sorted before the
  // choice was made.
  explicitGrants.grants =
      std::vector<GrantSpec>{ClusterGrant("view"), NamespaceGrant("team-b", "Role", "deployer"),
                             NamespaceGrant("team-a", "ClusterRole", "edit")};
  for (const Case& c : {Case{"role", Request("r", "role", "reader", "team-a"), "team-a"},
                        Case{"namespace", Request("n", "namespace", "view", "team-b"), "team-b"},
                        Case{"cluster", Request("c", "cluster", "view"), "default"},
                        Case{"explicit grants", explicitGrants, "team-b"}}) {
    SCOPED_TRACE(c.name);
    Result result;
    ASSERT_FALSE(service_->Issue(ctx_, c.request, result));
    EXPECT_EQ(YAML::Load(ReadFile(c.request.output))["contexts"][0]["context"]["namespace"].as<std::string>(),
              c.want);
  }
}

// An adopted ServiceAccount may already hold grants made outside tessary;
// the report names those that name the account itself (group grants reach
// every account and are left out).
TEST_F(IssueFlowTest, AdoptsAnUnlabelledServiceAccount) {
  // The namespace and the account are made by hand before issuance, so both must be reported as
  // reused. The account has a label of its own but none of the managed ones.
  Namespace("tessary-users");
  MustCreate(
      "serviceaccounts",
      {{"metadata", {{"name", "ci"}, {"namespace", "tessary-users"}, {"labels", {{"team", "infra"}}}}}});
  Binding("team-a", "ci-deploy", "Role", "reader", json::array({SASubject("tessary-users", "ci")}));
  // This binding reaches the account only through the group of all service accounts. It must not
  // show up in the lines below, whereas ci-deploy, which names the account, is listed as external.
  Binding("", "all-service-accounts", "ClusterRole", "view",
          json::array({{{"kind", "Group"}, {"name", "system:serviceaccounts"}}}));
  Result result;
  ASSERT_FALSE(service_->Issue(ctx_, Request("ci", "none", ""), result));
  EXPECT_THAT(Lines(result),
              ElementsAre("created kubeconfig " + OutputPath("ci") + " reserved",
                          "reused Namespace \u2014/tessary-users", "reused ServiceAccount tessary-users/ci",
                          "updated ServiceAccount tessary-users/ci labels",
                          "reused RoleBinding team-a/ci-deploy external",
                          "issued TokenRequest tessary-users/ci/token",
                          "updated ServiceAccount tessary-users/ci credentials",
                          "updated kubeconfig " + OutputPath("ci") + " written"));
  auto sa = server_->Get("serviceaccounts", "tessary-users", "ci");
  ASSERT_TRUE(sa);
  // The expected labels are the managed set plus the one that was there before, so the test fails
  // both if issuance replaces the label map and if it forgets to extend it.
  json want = testing::AccountClusterTest::ManagedLabels("ci");
  want["team"] = "infra";
  EXPECT_EQ((*sa)["metadata"]["labels"], want) << "other labels are kept";
  EXPECT_TRUE(Exists("rolebindings", "team-a", "ci-deploy")) << "never changed";
}

TEST_F(IssueFlowTest, TerminatingAccountStopsAfterItsLabelsWereAdded) {
  Namespace("tessary-users");
  // The finalizer keeps the object in existence after a delete. The API server then only marks it
  // as being deleted, which is the state this test needs; without the finalizer the account would
  // simply be gone.
  MustCreate("serviceaccounts",
             {{"metadata",
               {{"name", "gone"}, {"namespace", "tessary-users"}, {"finalizers", {"example.com/hold"}}}}});
  ASSERT_TRUE(server_->Delete("serviceaccounts", "tessary-users", "gone"));
  server_->ClearRequests();
  Result result;
  const Error err = service_->Issue(ctx_, Request("gone", "none", ""), result);
  // The refusal comes late: the account is found and labelled first, and only then does its
  // pending deletion stop the run. The lines therefore show a label update, followed by the
  // removal of the reserved file, and no token is requested.
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "ServiceAccount is being deleted; wait before issuing again");
  EXPECT_THAT(Lines(result),
              ElementsAre("created kubeconfig " + OutputPath("gone") + " reserved",
                          "reused Namespace \u2014/tessary-users", "reused ServiceAccount tessary-users/gone",
                          "updated ServiceAccount tessary-users/gone labels",
                          "deleted kubeconfig " + OutputPath("gone") + " cleanup"));
  EXPECT_FALSE(std::filesystem::exists(OutputPath("gone")));
  EXPECT_EQ(server_->CountRequests("POST", "*/token"), 0u);
}

// With expected_uid set, the caller has chosen one particular account. Three runs cover the
// outcomes: the account does not exist, it exists with another UID, and it matches.
TEST_F(IssueFlowTest, PinnedUIDNeverCreatesOrSwitchesAccounts) {
  Result first;
  ASSERT_FALSE(service_->Issue(ctx_, Request("alice", "none", ""), first));

  Options missing = Request("bob", "none", "");
  missing.expected_uid = "0b6f4c1e-1111-2222-3333-444455556666";
  Result r1;
  Error err = service_->Issue(ctx_, missing, r1);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "ensure ServiceAccount: serviceaccounts \"bob\" not found");
  // The message has gained the prefix "ensure ServiceAccount", but the cause must still be
  // recognisable as a not-found error through that wrapping.
  EXPECT_TRUE(IsNotFound(err));
  EXPECT_FALSE(Exists("serviceaccounts", "tessary-users", "bob"));

  Options changed = Request("alice", "none", "");
  changed.output = OutputPath("alice-2");
  changed.expected_uid = "0b6f4c1e-1111-2222-3333-444455556666";
  Result r2;
  err = service_->Issue(ctx_, changed, r2);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "account UID changed; review the account again");
  // The UID mismatch stops the run before the account gets a line of its own, so only the
  // namespace appears between reserving the file and removing it.
  EXPECT_THAT(Lines(r2), ElementsAre("created kubeconfig " + changed.output + " reserved",
                                     "reused Namespace \u2014/tessary-users",
                                     "deleted kubeconfig " + changed.output + " cleanup"));

  // Uses the same output path as the failed run. That works only because its cleanup removed the
  // reserved file; a leftover would make this run fail on an existing path.
  changed.expected_uid = first.uid;
  Result r3;
  ASSERT_FALSE(service_->Issue(ctx_, changed, r3));
  EXPECT_EQ(r3.uid, first.uid);
}

TEST_F(IssueFlowTest, TokensWithoutUsableClaimsStillIssue) {
  struct Case {
    std::string name;
    bool withoutJTI;
    bool opaque;
  };
  // In the first case the token can be decoded but lacks its ID claim; in the second nothing can
  // be read from it. Both settings are written in each round, so the first case's setting is
  // switched off again for the second.
  for (const Case& c : {Case{"no jti", true, false}, Case{"opaque", false, true}}) {
    SCOPED_TRACE(c.name);
    server_->SetTokensWithoutJTI(c.withoutJTI);
    server_->SetOpaqueTokens(c.opaque);
    const Options request = Request(c.withoutJTI ? "nojti" : "opaque", "none", "");
    Result result;
    ASSERT_FALSE(service_->Issue(ctx_, request, result));
    EXPECT_EQ(result.credential.id_source, "local");
    // With no ID in the token a random UUID takes its place. It identifies the credential in the
    // history only, and AuditID stays empty because the server does not know this ID.
    EXPECT_TRUE(std::regex_match(result.credential.id, kUUIDv4)) << result.credential.id;
    EXPECT_EQ(result.credential.AuditID(), "");
    // The expiry the API server reported is kept either way.
    EXPECT_FALSE(IsZero(result.expiry));
    // Without the ID claim the subject can still be read from the token. An opaque token yields
    // none, and the field is left empty rather than filled in from the request.
    EXPECT_EQ(result.credential.subject,
              c.opaque ? "" : "system:serviceaccount:tessary-users:" + request.username);
    EXPECT_THAT(RecordedIDs("tessary-users", request.username), ElementsAre(result.credential.id));
  }
}

TEST_F(IssueFlowTest, ServerShorteningTheTokenIsReported) {
  // The server caps tokens at 3600 seconds, which is one hour. The result must show the lifetime
  // that was granted, not the longer one a run without the cap gets, as in the 24 hours of the
  // first test.
  server_->SetTokenMaxSeconds(3600);
  Result result;
  ASSERT_FALSE(service_->Issue(ctx_, Request("alice", "none", ""), result));
  EXPECT_EQ(result.credential.expires_at - result.credential.issued_at, std::chrono::hours(1));
}

TEST_F(IssueFlowTest, InsecureAndServerOverrideReachTheFile) {
  Options request = Request("alice", "none", "");
  request.insecure = true;
  request.server = "https://api.example.test:6443/prefix";
  Result result;
  ASSERT_FALSE(service_->Issue(ctx_, request, result));
  const YAML::Node cluster = YAML::Load(ReadFile(request.output))["clusters"][0]["cluster"];
  EXPECT_TRUE(cluster["insecure-skip-tls-verify"].as<bool>());
  // Skipping verification and supplying a CA exclude each other, so the certificate entry must be
  // missing altogether and not merely empty.
  EXPECT_FALSE(cluster["certificate-authority-data"]);
  EXPECT_EQ(cluster["server"].as<std::string>(), "https://api.example.test:6443/prefix");
}

// Sets HOME for one test and puts the old value back.
class ScopedHome {
 public:
  // setenv changes the environment of the whole process, so the new value is visible to all code
  // that runs while this object lives.
  explicit ScopedHome(const std::string& home) {
    if (const char* old = std::getenv("HOME")) {
      // Copied into a string before setenv runs, since the pointer from getenv may no longer be
      // valid once the variable is changed.
      old_ = old;
    }
    ::setenv("HOME", home.c_str(), 1);
  }
  // Runs on each way out of the test body, including the early return of a failed ASSERT, so later
  // tests in the process see the earlier HOME again.
  ~ScopedHome() {
    if (old_) {
      ::setenv("HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }

 private:
  // Empty when HOME was not set at all. That differs from a HOME set to an empty string: the first
  // is undone with unsetenv, the second with setenv.
  std::optional<std::string> old_;
};

TEST_F(IssueFlowTest, ClusterNamesAreKeptAsIsAndEscapedOnlyInTheDefaultFileName) {
  // The default path lies in the home directory, so HOME is pointed at the test's own directory.
  // This must happen before Issue runs with no output given.
  const ScopedHome home(dir_.path());
  service_->cluster_name = "arn:aws:eks:eu-west-1:1:cluster/prod";
  Options request = Request("alice", "none", "");
  request.output.clear();
  Result result;
  ASSERT_FALSE(service_->Issue(ctx_, request, result));
  // The default name is user, dot, cluster, then ".kubeconfig". Each ':' becomes %3A and the '/'
  // becomes %2F; a bare slash would split the name into a directory and a file. Inside the file
  // the cluster name stays unescaped, as the checks below require.
  const std::string want = dir_.path() + "/alice.arn%3Aaws%3Aeks%3Aeu-west-1%3A1%3Acluster%2Fprod.kubeconfig";
  EXPECT_EQ(result.output, want);
  const YAML::Node doc = YAML::Load(ReadFile(want));
  EXPECT_EQ(doc["clusters"][0]["name"].as<std::string>(), service_->cluster_name);
  EXPECT_EQ(doc["current-context"].as<std::string>(), "alice@" + service_->cluster_name);
}

TEST_F(IssueFlowTest, ExistingOutputPathChangesNothing) {
  const std::string existing = dir_.Write("alice.kubeconfig", "the operator's own file", 0644);
  const std::string target = dir_.Write("target", "precious", 0644);
  const std::string link = OutputPath("link");
  // The link points at a file that exists. Reserving must fail on the link itself, because
  // following it would overwrite the target.
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  for (const std::string& path : {existing, link}) {
    SCOPED_TRACE(path);
    Options request = Request("alice");
    request.output = path;
    server_->ClearRequests();
    Result result;
    const Error err = service_->Issue(ctx_, request, result);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "create output (choose a new path): open " + path + ": File exists");
    // Reserving the file comes before the first write to the cluster, so a refused path leaves no
    // operations, no write requests and, as checked after the loop, no namespace.
    EXPECT_THAT(result.operations, IsEmpty());
    EXPECT_THAT(Writes(), IsEmpty()) << RequestList();
  }
  EXPECT_EQ(ReadFile(existing), "the operator's own file");
  EXPECT_EQ(ReadFile(target), "precious");
  EXPECT_EQ(ModeOf(target), 0644u);
  EXPECT_FALSE(Exists("namespaces", "", "tessary-users"));
}

TEST_F(IssueFlowTest, CorruptHistoryStopsBeforeAnyToken) {
  // The annotation holds text that does not parse as JSON. Issuing anyway would mean either losing
  // that history or making a token that cannot be recorded.
  Account("tessary-users", "alice", {{std::string(kCredentialsAnnotation), "{not json"}});
  server_->ClearRequests();
  Result result;
  const Error err = service_->Issue(ctx_, Request("alice"), result);
  ASSERT_TRUE(err);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
  // rest of the message is left open because it holds the parser's own wording.
  EXPECT_EQ(err.Message().rfind("invalid credential history for tessary-users/alice: ", 0), 0u)
      << err.Message();
  EXPECT_EQ(server_->CountRequests("POST", "*/token"), 0u);
  EXPECT_EQ(server_->CountRequests("POST", "/apis/rbac.authorization.k8s.io/*"), 0u) << "no grant either";
  EXPECT_EQ(Lines(result).back(), "deleted kubeconfig " + OutputPath("alice") + " cleanup");
}

// The preflight refuses before any write; issuance then leaves no file and
// no line behind.
TEST_F(IssueFlowTest, PreflightRefusesWithoutWriting) {
  struct Case {
    std::string name;
    Options request;
    std::string want;
  };
  Options badServer = Request("alice");
  badServer.server = "https://user:pw@api.example.test";
  Options badDuration = Request("alice");
  badDuration.duration = "5m";
  // A Role lives inside its namespace, so it cannot exist while the account namespace is still
  // missing. Issuance would create that namespace, but the Role would still be absent, hence the
  // refusal.
  Options roleInMissingAccountNamespace = Request("alice");
  roleInMissingAccountNamespace.grants =
      std::vector<GrantSpec>{NamespaceGrant("tessary-users", "Role", "reader")};
  const std::string nsMissing =
      "namespace \"%s\" must already exist; only issuance may create the account namespace: namespaces "
      "\"%s\" not "
      "found";
  for (const Case& c : {
           Case{"missing role namespace", Request("alice", "role", "reader", "nope"),
                Sprintf(nsMissing, "nope", "nope")},
           Case{"missing Role", Request("alice", "role", "nope", "team-a"),
                "Role team-a/nope must exist: roles.rbac.authorization.k8s.io \"nope\" not found"},
           Case{"missing ClusterRole", Request("alice", "cluster", "nope"),
                "ClusterRole nope must exist: clusterroles.rbac.authorization.k8s.io \"nope\" not found"},
           Case{"Role in the missing account namespace", roleInMissingAccountNamespace,
                Sprintf(nsMissing, "tessary-users", "tessary-users")},
           Case{"server with credentials", badServer,
                "API server must be an http(s) URL without credentials"},
           Case{"duration", badDuration,
                "duration must be a whole number of seconds, at least 10m (for example 24h)"},
       }) {
    SCOPED_TRACE(c.name);
    server_->ClearRequests();
    // The check is called directly first and then through Issue, and both must give the same
    // message. No case writes anything, so the account namespace is still missing when the case
    // that depends on this comes up.
    EXPECT_EQ(internal::ValidateIssue(*service_, ctx_, c.request).Message(), c.want);
    Result result;
    EXPECT_EQ(service_->Issue(ctx_, c.request, result).Message(), c.want);
    EXPECT_THAT(result.operations, IsEmpty());
    EXPECT_THAT(Writes(), IsEmpty()) << RequestList();
    EXPECT_FALSE(std::filesystem::exists(c.request.output));
  }
}

// The counterpart to the refused Role case: a ClusterRole exists outside any namespace, so it can
// be checked beforehand even though the namespace it will be bound in does not exist yet.
TEST_F(IssueFlowTest, ClusterRoleMayPointAtTheAccountNamespaceBeforeItExists) {
  Options request = Request("alice", "namespace", "edit", "tessary-users");
  EXPECT_FALSE(internal::ValidateIssue(*service_, ctx_, request));
  Result result;
  ASSERT_FALSE(service_->Issue(ctx_, request, result)) << RequestList();
  const std::string binding =
      BindingOf("alice", result.uid, NamespaceGrant("tessary-users", "ClusterRole", "edit"));
  // Index 0 is the reserved file and index 2 the account. The namespace at 1 has to come before
  // the binding at 3, since a RoleBinding cannot be created in a namespace that does not exist.
  EXPECT_EQ(Lines(result)[1], "created Namespace \u2014/tessary-users");
  EXPECT_EQ(Lines(result)[3], "created RoleBinding tessary-users/" + binding);
}

}  // namespace
}  // namespace tessary::service
