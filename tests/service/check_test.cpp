/*
 * Tests how an operation on the cluster is turned into an ALLOWED, DENIED or UNAVAILABLE answer
 * for a service account. The first tests feed tables to the pure steps: the text of a result, the
 * decision drawn from a review status, and the JSON of the review that is sent. The
 * CheckAccessTest cases then run the whole CheckAccess call against a test server holding real
 * RBAC objects. They compare its decisions, its refusals and the exact requests it makes. Fault
 * rules stand in for the authorizer where RBAC objects alone could not produce the answer.
 */
#include <gtest/gtest.h>

#include <string>

#include "account_fixture.h"
#include "service/check/check_result.h"

namespace tessary::service {
namespace {

using testing::json;

// The ": " separator depends on the reason alone, so an empty reason leaves the bare decision. A
// reason with its own colon is kept whole, as in "ALLOWED: RBAC: allowed by x".
TEST(CheckResultTest, StringShowsReasonOnlyWhenPresent) {
  EXPECT_EQ((CheckResult{"DENIED", ""}).String(), "DENIED");
  EXPECT_EQ((CheckResult{"ALLOWED", "RBAC: allowed by x"}).String(), "ALLOWED: RBAC: allowed by x");
  EXPECT_EQ((CheckResult{"UNAVAILABLE", "webhook down"}).String(), "UNAVAILABLE: webhook down");
}

// Status rows are filled in the order allowed, denied, reason, evaluation error. Both flags false
// still means DENIED, while both true is a contradiction: it becomes UNAVAILABLE with a fixed
// text, and the given reason "both" is dropped.
TEST(CheckResultTest, DecisionFromStatus) {
  struct Case {
    const char* name;
    kube::SubjectAccessReviewStatus status;
    CheckResult want;
  };
  const Case cases[] = {
      {"allowed", {true, false, "by binding", ""}, {"ALLOWED", "by binding"}},
      {"allowed without reason", {true, false, "", ""}, {"ALLOWED", ""}},
      {"denied", {false, false, "", ""}, {"DENIED", ""}},
      {"explicitly denied", {false, true, "policy says no", ""}, {"DENIED", "policy says no"}},
      // An evaluation error wins over whatever else the answer says.
      {"evaluation error",
       {true, false, "by binding", "role x not found"},
       {"UNAVAILABLE", "role x not found"}},
      {"contradiction", {true, true, "both", ""}, {"UNAVAILABLE", "inconsistent authorization response"}},
  };
  // The trace names the row in a failure, and EXPECT rather than ASSERT lets the remaining rows
  // still run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(internal::Decision(c.status), c.want);
  }
}

// The review names exactly the account's token identity and the operation;
// anything more (uid, extra, non-resource attributes) would change the answer.
TEST(AccessReviewTest, EncodesAccountGroupsAndSplitResource) {
  struct Case {
    // Rows fill this in the order namespace, API group, resource, verb, object name.
    Operation op;
    json wantAttributes;
  };
  // Empty fields must be left out of the attributes, not sent as "". The last row has no
  // namespace, group or name, so just resource and verb remain. "pods/log" has to arrive as
  // resource "pods" plus subresource "log".
  const Case cases[] = {
      {{"web", "", "pods/log", "get", "api-0"},
       {{"namespace", "web"},
        {"resource", "pods"},
        {"subresource", "log"},
        {"verb", "get"},
        {"name", "api-0"}}},
      {{"", "apps", "deployments/scale", "patch", ""},
       {{"group", "apps"}, {"resource", "deployments"}, {"subresource", "scale"}, {"verb", "patch"}}},
      {{"", "", "namespaces", "list", ""}, {{"resource", "namespaces"}, {"verb", "list"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op.resource);
    // The whole document is compared, so an extra key fails the test just as a missing one does.
    // The groups are an array, so their order counts too.
    const json got = kube::Encode(internal::AccessReview("tessary-users", "alice", c.op));
    const json want = {
        {"apiVersion", "authorization.k8s.io/v1"},
        {"kind", "SubjectAccessReview"},
        {"spec",
         {{"user", "system:serviceaccount:tessary-users:alice"},
          {"groups",
           {"system:serviceaccounts", "system:serviceaccounts:tessary-users", "system:authenticated"}},
          {"resourceAttributes", c.wantAttributes}}}};
    EXPECT_EQ(got, want) << got.dump();
  }
}

// Each binding made here reaches an account by a different kind of subject: the service account
// itself, its namespace group, its user name, and the group of all authenticated users. If the
// review lost one of these identities, an ALLOWED row in MatchesTheRBACAuthorizer would turn to
// DENIED.
class CheckAccessTest : public testing::AccountClusterTest {
 protected:
  // GoogleTest calls just the most derived SetUp, so the base one has to be called by hand, before
  // its helpers are used.
  void SetUp() override {
    AccountClusterTest::SetUp();
    // Kept so that a later test can pass the matching UID as the expected one.
    aliceUID_ = Account("tessary-users", "alice")["metadata"]["uid"];
    // No binding names bob himself, so whatever he is allowed must come through a group.
    Account("tessary-users", "bob");
    // CheckAccess looks up a non-empty target namespace first, so "web" has to exist for the rows
    // that use it.
    Namespace("web");
    const json rbac = "rbac.authorization.k8s.io";
    // Only subresources named log: a review that sent "pods/log" unsplit would not match.
    MustCreate("roles", {{"metadata", {{"name", "log-reader"}, {"namespace", "web"}}},
                         {"rules", {{{"apiGroups", {""}}, {"resources", {"*/log"}}, {"verbs", {"get"}}}}}});
    Binding("web", "alice-logs", "Role", "log-reader", json::array({SASubject("tessary-users", "alice")}));
    // resourceNames limits the rule to one object: "api-key" is allowed and "db-password" is not.
    MustCreate("roles", {{"metadata", {{"name", "one-secret"}, {"namespace", "web"}}},
                         {"rules",
                          {{{"apiGroups", {""}},
                            {"resources", {"secrets"}},
                            {"resourceNames", {"api-key"}},
                            {"verbs", {"get"}}}}}});
    // The group covers the service accounts of tessary-users, so bob gets this without being
    // named.
    Binding("web", "team-secret", "Role", "one-secret",
            json::array(
                {{{"kind", "Group"}, {"apiGroup", rbac}, {"name", "system:serviceaccounts:tessary-users"}}}));
    MustCreate(
        "clusterroles",
        {{"metadata", {{"name", "scaler"}}},
         {"rules", {{{"apiGroups", {"apps"}}, {"resources", {"deployments/scale"}}, {"verbs", {"patch"}}}}}});
    // The empty first argument makes this a cluster-wide binding, which is why alice may patch
    // deployments/scale in "web" without a Role there.
    Binding(
        "", "alice-scaler", "ClusterRole", "scaler",
        json::array(
            {{{"kind", "User"}, {"apiGroup", rbac}, {"name", "system:serviceaccount:tessary-users:alice"}}}));
    MustCreate("clusterroles",
               {{"metadata", {{"name", "ns-lister"}}},
                {"rules", {{{"apiGroups", {""}}, {"resources", {"namespaces"}}, {"verbs", {"list"}}}}}});
    // A list across the cluster carries no namespace, so the grant has to be a cluster-wide one.
    Binding("", "everyone-lists-namespaces", "ClusterRole", "ns-lister",
            json::array({{{"kind", "Group"}, {"apiGroup", rbac}, {"name", "system:authenticated"}}}));
    // Must stay last: the setup above sends requests of its own, and the tests count from zero.
    server_->ClearRequests();
  }

  // Without `err` the call is expected to succeed and an error fails the test. With it, the error
  // is handed to the caller to judge. An empty expectedUID leaves the UID unchecked.
  CheckResult Check(const std::string& username, const Operation& op, Error* err = nullptr,
                    const std::string& expectedUID = "") {
    // Filled with junk so that a CheckAccess that returns without writing its result is noticed.
    // The refusal rows expect an empty CheckResult, not "stale".
    CheckResult result{"stale", "stale"};
    Error e = service_->CheckAccess(ctx_, "tessary-users", username, expectedUID, op, result);
    if (err != nullptr) {
      *err = e;
    } else {
      EXPECT_FALSE(e) << e.Message();
    }
    return result;
  }

  // Counts the posted reviews since the last ClearRequests.
  std::size_t Reviews() const {
    return server_->CountRequests("POST", "/apis/authorization.k8s.io/v1/subjectaccessreviews");
  }

  std::string aliceUID_;
};

TEST_F(CheckAccessTest, MatchesTheRBACAuthorizer) {
  struct Case {
    const char* name;
    std::string username;
    Operation op;
    std::string want;  // decision
  };
  // Most grants are paired with a near miss that changes one part of the request, such as the
  // namespace, the object name, the API group or the user, so a rule matched too loosely shows up
  // as a wrong ALLOWED.
  const Case cases[] = {
      {"subresource through a Role", "alice", {"web", "", "pods/log", "get", ""}, "ALLOWED"},
      {"the resource itself is not granted", "alice", {"web", "", "pods", "get", ""}, "DENIED"},
      {"Role applies only in its namespace", "alice", {"default", "", "pods/log", "get", ""}, "DENIED"},
      {"all namespaces", "alice", {"", "", "pods/log", "get", ""}, "DENIED"},
      {"named object through the namespace group",
       "bob",
       {"web", "", "secrets", "get", "api-key"},
       "ALLOWED"},
      {"another object name", "bob", {"web", "", "secrets", "get", "db-password"}, "DENIED"},
      {"API group through a User subject",
       "alice",
       {"web", "apps", "deployments/scale", "patch", ""},
       "ALLOWED"},
      {"wrong API group", "alice", {"web", "", "deployments/scale", "patch", ""}, "DENIED"},
      {"other user's ClusterRoleBinding", "bob", {"web", "apps", "deployments/scale", "patch", ""}, "DENIED"},
      {"only through system:authenticated", "bob", {"", "", "namespaces", "list", ""}, "ALLOWED"},
      {"verb not granted", "bob", {"", "", "namespaces", "delete", ""}, "DENIED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckResult got = Check(c.username, c.op);
    EXPECT_EQ(got.decision, c.want) << got.String();
    if (c.want == "ALLOWED") {
      EXPECT_NE(got.reason, "");  // the authorizer names the binding
    } else {
      EXPECT_EQ(got.String(), "DENIED");  // no reason, so no ": "
    }
  }
}

TEST_F(CheckAccessTest, Requests) {
  // Target namespace, account, review: nothing else.
  Check("alice", {"web", "", "pods/log", "get", ""});
  // The total is checked as well as the single paths, so an added request of another kind fails
  // here.
  EXPECT_EQ(server_->CountRequests(), 3u);
  EXPECT_EQ(server_->CountRequests("GET", "/api/v1/namespaces/web"), 1u);
  EXPECT_EQ(server_->CountRequests("GET", "/api/v1/namespaces/tessary-users/serviceaccounts/alice"), 1u);
  EXPECT_EQ(Reviews(), 1u);

  // An empty target namespace needs no namespace to exist.
  server_->ClearRequests();
  Check("bob", {"", "", "namespaces", "list", ""});
  EXPECT_EQ(server_->CountRequests(), 2u);
  // The one match is bob's account, whose path also lies below /namespaces/. A lookup of a target
  // namespace would make it two.
  EXPECT_EQ(server_->CountRequests("GET", "/api/v1/namespaces/*"), 1u);
  EXPECT_EQ(Reviews(), 1u);
}

TEST_F(CheckAccessTest, RefusedBeforeAnyReview) {
  // Created directly with just a name and namespace, not through Account, which is what makes
  // carol unmanaged.
  MustCreate("serviceaccounts", {{"metadata", {{"name", "carol"}, {"namespace", "tessary-users"}}}});
  struct Case {
    const char* name;
    std::string username;
    Operation op;
    std::string expectedUID;
    std::string want;
  };
  // Messages are compared in full. A verb of one space counts as missing, and that row leaves the
  // namespace empty so that no lookup comes first.
  const Case cases[] = {
      {"missing target namespace",
       "alice",
       {"gone", "", "pods", "get", ""},
       "",
       "namespace \"gone\" must already exist; only issuance may create the account namespace: namespaces "
       "\"gone\" not found"},
      // The namespace is looked up before the rest of the operation is judged.
      {"invalid resource",
       "alice",
       {"web", "", "pods/log/x", "get", ""},
       "",
       "resource must be resource or resource/subresource"},
      {"missing verb", "alice", {"", "", "pods", " ", ""}, "", "resource and verb are required"},
      {"UID changed",
       "alice",
       {"web", "", "pods/log", "get", ""},
       "0000-other",
       "account UID changed; reload before editing access"},
      {"unmanaged account",
       "carol",
       {"web", "", "pods/log", "get", ""},
       "",
       "account is not managed by tessary"},
      {"missing account",
       "dave",
       {"web", "", "pods/log", "get", ""},
       "",
       "find account: serviceaccounts \"dave\" not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Error err;
    const CheckResult got = Check(c.username, c.op, &err, c.expectedUID);
    EXPECT_EQ(err.Message(), c.want);
    // A refusal must also reset the result, so a caller cannot read a decision left from an
    // earlier check.
    EXPECT_EQ(got, CheckResult{});
  }
  // Covers all rows at once, and must come before the next check, which does post a review.
  EXPECT_EQ(Reviews(), 0u);

  // The right UID passes.
  EXPECT_EQ(Check("alice", {"web", "", "pods/log", "get", ""}, nullptr, aliceUID_).decision, "ALLOWED");
}

TEST_F(CheckAccessTest, UnavailableAuthorizer) {
  const std::string path = "/apis/authorization.k8s.io/v1/subjectaccessreviews";
  // Wraps a status in a complete review, the body the server would send. Fields a row leaves out,
  // such as "denied", are absent and must be read as false or empty.
  const auto answer = [](json status) {
    return json{
        {"apiVersion", "authorization.k8s.io/v1"}, {"kind", "SubjectAccessReview"}, {"status", status}}
        .dump();
  };
  struct Case {
    const char* name;
    testcluster::FaultRule fault;
    CheckResult want;
    std::string wantErr;
  };
  // The first three rows are successful HTTP answers, so even UNAVAILABLE comes without an error.
  // The last has no usable answer: it gives UNAVAILABLE and an error together.
  const Case cases[] = {
      {"evaluation error",
       {"POST", path, 201, answer({{"allowed", false}, {"evaluationError", "webhook timed out"}})},
       {"UNAVAILABLE", "webhook timed out"},
       ""},
      {"allowed and denied",
       {"POST", path, 201, answer({{"allowed", true}, {"denied", true}, {"reason", "x"}})},
       {"UNAVAILABLE", "inconsistent authorization response"},
       ""},
      {"explicit deny with reason",
       {"POST", path, 201, answer({{"allowed", false}, {"denied", true}, {"reason", "frozen"}})},
       {"DENIED", "frozen"},
       ""},
      {"server error", {"POST", path, 500}, {"UNAVAILABLE", ""}, "authorization check unavailable: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Copied because the table is const. With times set to 1, the row's single review uses up the
    // fault and the next row starts with its own.
    testcluster::FaultRule fault = c.fault;
    fault.times = 1;
    server_->AddFault(fault);
    Error err;
    EXPECT_EQ(Check("alice", {"web", "", "pods/log", "get", ""}, &err), c.want);
    if (c.wantErr.empty()) {
      EXPECT_FALSE(err) << err.Message();
    } else {
      // rfind with position 0 can match at the start alone, so this tests for a prefix. The text
      // after it comes from the server's error.
      EXPECT_EQ(err.Message().rfind(c.wantErr, 0), 0u) << err.Message();
      EXPECT_TRUE(err.Cause()) << "the server's error is kept as the cause";
    }
  }
}

}  // namespace
}  // namespace tessary::service
