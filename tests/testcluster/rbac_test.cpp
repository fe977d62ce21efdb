/*
 * Tests who may do what in the cluster, by asking in access reviews, by sending requests with a
 * service account token, by impersonating and by writing roles and bindings. RBACTest::SetUp seeds
 * the cluster and adds one set of roles and bindings for alice, carol and dave, and the expected
 * answers in the tests follow from that set. A changed binding there can therefore shift results
 * in several tests. Reasons and messages are mostly compared in full, so their wording is under
 * test as well.
 */
#include "cluster_fixture.h"
#include "testcluster/seed.h"

namespace tessary::testcluster {
namespace {

using nlohmann::json;

constexpr const char* kAlice = "system:serviceaccount:team-a:alice";
// The order matters, since JSON arrays compare element by element and the tests hold this list
// against the groups the server reports.
const json kAliceGroups = {"system:serviceaccounts", "system:serviceaccounts:team-a", "system:authenticated"};

json Ref(const std::string& kind, const std::string& name) {
  return {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", kind}, {"name", name}};
}

// An empty `names` leaves resourceNames out, which in RBAC means that the rule covers objects of
// any name. Passing names narrows it to those objects.
json Rule(json groups, json resources, json verbs, json names = json::array()) {
  json r = {
      {"apiGroups", std::move(groups)}, {"resources", std::move(resources)}, {"verbs", std::move(verbs)}};
  if (!names.empty()) {
    r["resourceNames"] = std::move(names);
  }
  return r;
}

class RBACTest : public ClusterTest {
 protected:
  void SetUp() override {
    // The base class goes first because the steps below use server_.
    ClusterTest::SetUp();
    // Seed reports failure with a value that tests true. It has to run before the bindings, which
    // refer to the seeded role "reader" and to objects in the seeded namespaces.
    ASSERT_FALSE(Seed(*server_));
    Namespace("team-c");
    alice_ = ServiceAccount("team-a", "alice");
    const json alice_sa = {{"kind", "ServiceAccount"}, {"name", "alice"}};
    const json alice_sa_ns = {{"kind", "ServiceAccount"}, {"name", "alice"}, {"namespace", "team-a"}};
    // A namespaced binding whose subject leaves out the namespace: it means the binding's.
    Bind("rolebindings", "team-a", "alice-reader", Ref("Role", "reader"), json::array({alice_sa}));
    // Here the account lives in another namespace than the binding, so the subject has to name it.
    // A ClusterRole granted through a RoleBinding counts in the binding's namespace alone, team-b
    // in this case.
    Bind("rolebindings", "team-b", "alice-edit", Ref("ClusterRole", "edit"), json::array({alice_sa_ns}));
    // No configmap called "settings" is created. A permitted update of it thus ends in 404 and a
    // forbidden one in 403, which lets the tests tell the two apart.
    MustCreate("roles", {{"metadata", {{"name", "one-cm"}, {"namespace", "team-a"}}},
                         {"rules", {Rule({""}, {"configmaps"}, {"update"}, {"settings"})}}});
    Bind("rolebindings", "team-a", "alice-one-cm", Ref("Role", "one-cm"), json::array({alice_sa}));
    MustCreate("clusterroles",
               {{"metadata", {{"name", "ns-lister"}}}, {"rules", {Rule({""}, {"namespaces"}, {"list"})}}});
    // The subject is a group, so alice gets this right through her membership and not by name.
    Bind("clusterrolebindings", "", "team-a-lists-namespaces", Ref("ClusterRole", "ns-lister"),
         {{{"kind", "Group"}, {"name", "system:serviceaccounts:team-a"}}});
    Bind("clusterrolebindings", "", "carol-view", Ref("ClusterRole", "view"),
         {{{"kind", "User"}, {"name", "carol"}}});
    MustCreate("clusterroles",
               {{"metadata", {{"name", "log-reader"}}},
                {"rules", {{{"nonResourceURLs", {"/metrics", "/logs/*"}}, {"verbs", {"get"}}}}}});
    Bind("clusterrolebindings", "", "carol-logs", Ref("ClusterRole", "log-reader"),
         {{{"kind", "User"}, {"name", "carol"}}});
    MustCreate("clusterroles",
               {{"metadata", {{"name", "scaler"}}}, {"rules", {Rule({"apps"}, {"*/scale"}, {"update"})}}});
    Bind("clusterrolebindings", "", "dave-scales", Ref("ClusterRole", "scaler"),
         {{{"kind", "User"}, {"name", "dave"}}});
    // The Role "gone" is not created at all. Decisions about alice in team-c therefore meet a role
    // that cannot be resolved, and the tests expect that error to appear in the answer.
    Bind("rolebindings", "team-c", "dangling", Ref("Role", "gone"), json::array({alice_sa_ns}));
  }

  void Bind(const std::string& resource, const std::string& ns, const std::string& name, const json& ref,
            const json& subjects) {
    json meta = {{"name", name}};
    // Cluster-scoped bindings come with an empty `ns` and must have no namespace key, not one with
    // an empty value.
    if (!ns.empty()) {
      meta["namespace"] = ns;
    }
    MustCreate(resource, {{"metadata", meta}, {"roleRef", ref}, {"subjects", subjects}});
  }

  // The account as created, kept because its uid is compared with the one the server reports for
  // the token.
  json alice_;
};

TEST_F(RBACTest, SubjectAccessReviewDecisions) {
  struct Case {
    std::string name;
    std::string user;
    json groups;
    json attributes;  // resourceAttributes, or nonResourceAttributes when it has a path
    bool allowed;
    std::string reason;
  };
  // The empty strings carry meaning: an empty group is the core API group, an empty namespace asks
  // at cluster scope, and an empty name asks about no particular object, which a rule with
  // resourceNames does not match.
  const auto res = [](std::string ns, std::string verb, std::string group, std::string resource,
                      std::string subresource = "", std::string name = "") {
    return json{{"namespace", ns},
                {"verb", verb},
                {"group", group},
                {"resource", resource},
                {"subresource", subresource},
                {"name", name}};
  };
  // The reason names a RoleBinding as "name/namespace" and a ClusterRoleBinding by its bare name.
  // A plain refusal has an empty reason, as has the permission of system:masters, for which no
  // binding is cited. For an example take alice updating deployments/scale in team-b: the binding
  // "alice-edit" there leads to the ClusterRole "edit". The same account without its groups may
  // not list namespaces, because a review uses the groups it is sent and derives none from the
  // user name.
  const Case cases[] = {
      {"Role through a RoleBinding", kAlice, kAliceGroups, res("team-a", "list", "", "pods"), true,
       R"(RBAC: allowed by RoleBinding "alice-reader/team-a" of Role "reader" to ServiceAccount "alice/team-a")"},
      {"a ClusterRole bound in another namespace", kAlice, kAliceGroups, res("team-b", "list", "", "pods"),
       true,
       R"(RBAC: allowed by RoleBinding "alice-edit/team-b" of ClusterRole "edit" to ServiceAccount "alice/team-a")"},
      {"nor reaches a namespace without one", kAlice, kAliceGroups, res("default", "list", "", "pods"), false,
       ""},
      {"subresource in the rule", kAlice, kAliceGroups, res("team-a", "get", "", "pods", "log", "web-1"),
       true,
       R"(RBAC: allowed by RoleBinding "alice-reader/team-a" of Role "reader" to ServiceAccount "alice/team-a")"},
      {"subresource not in the rule", kAlice, kAliceGroups,
       res("team-a", "create", "", "pods", "exec", "web-1"), false, ""},
      {"API group must match", kAlice, kAliceGroups, res("team-a", "list", "apps", "pods"), false, ""},
      {"ClusterRole bound in a namespace", kAlice, kAliceGroups,
       res("team-b", "update", "apps", "deployments", "scale", "web"), true,
       R"(RBAC: allowed by RoleBinding "alice-edit/team-b" of ClusterRole "edit" to ServiceAccount "alice/team-a")"},
      {"edit does not grant RBAC", kAlice, kAliceGroups,
       res("team-b", "create", "rbac.authorization.k8s.io", "rolebindings"), false, ""},
      {"resourceNames: the named object", kAlice, kAliceGroups,
       res("team-a", "update", "", "configmaps", "", "settings"), true,
       R"(RBAC: allowed by RoleBinding "alice-one-cm/team-a" of Role "one-cm" to ServiceAccount "alice/team-a")"},
      {"resourceNames: another object", kAlice, kAliceGroups,
       res("team-a", "update", "", "configmaps", "", "other"), false, ""},
      {"resourceNames: no collection access", kAlice, kAliceGroups, res("team-a", "update", "", "configmaps"),
       false, ""},
      {"a group of the account", kAlice, kAliceGroups, res("", "list", "", "namespaces"), true,
       R"(RBAC: allowed by ClusterRoleBinding "team-a-lists-namespaces" of ClusterRole "ns-lister" to Group "system:serviceaccounts:team-a")"},
      {"groups count only when sent", kAlice, json::array(), res("", "list", "", "namespaces"), false, ""},
      {"a user subject", "carol", json::array(), res("team-b", "watch", "apps", "deployments"), true,
       R"(RBAC: allowed by ClusterRoleBinding "carol-view" of ClusterRole "view" to User "carol")"},
      {"view cannot read secrets", "carol", json::array(), res("team-b", "get", "", "secrets", "", "s"),
       false, ""},
      {"non-resource URL with a wildcard", "carol", json::array(),
       json{{"path", "/logs/kube.log"}, {"verb", "get"}}, true,
       R"(RBAC: allowed by ClusterRoleBinding "carol-logs" of ClusterRole "log-reader" to User "carol")"},
      {"non-resource URL not listed", "carol", json::array(), json{{"path", "/debug"}, {"verb", "get"}},
       false, ""},
      {"non-resource verb must match", "carol", json::array(), json{{"path", "/metrics"}, {"verb", "post"}},
       false, ""},
      {"*/subresource rule", "dave", json::array(), res("x", "update", "apps", "deployments", "scale"), true,
       R"(RBAC: allowed by ClusterRoleBinding "dave-scales" of ClusterRole "scaler" to User "dave")"},
      {"*/subresource does not match the parent", "dave", json::array(),
       res("x", "update", "apps", "deployments"), false, ""},
      {"system:masters may do anything", "root", json::array({"system:masters"}),
       res("x", "delete", "rbac.authorization.k8s.io", "clusterroles", "", "view"), true, ""},
      {"discovery for authenticated users", "erin", json::array({"system:authenticated"}),
       json{{"path", "/apis/apps/v1"}, {"verb", "get"}}, true,
       R"(RBAC: allowed by ClusterRoleBinding "system:discovery" of ClusterRole "system:discovery" to Group "system:authenticated")"},
      {"a binding to a missing role", kAlice, kAliceGroups, res("team-c", "get", "", "pods"), false,
       R"(rbac: RBAC: role.rbac.authorization.k8s.io "gone" not found)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json spec = {{"user", c.user}, {"groups", c.groups}};
    // The API takes resource and non-resource attributes under different keys. The presence of
    // "path" selects the key, so a case needs no extra flag.
    spec[c.attributes.contains("path") ? "nonResourceAttributes" : "resourceAttributes"] = c.attributes;
    const Reply r = admin_->Post(
        "/apis/authorization.k8s.io/v1/subjectaccessreviews",
        {{"apiVersion", "authorization.k8s.io/v1"}, {"kind", "SubjectAccessReview"}, {"spec", spec}});
    ASSERT_EQ(r.status, 201) << r.text;
    EXPECT_EQ(r.body["kind"], "SubjectAccessReview");
    // The spec must come back unchanged, including the empty strings that `res` fills in.
    EXPECT_EQ(r.body["spec"], spec);
    EXPECT_EQ(r.body["status"]["allowed"], c.allowed);
    // The default makes an absent reason equal to an empty one, so refusals may leave the field
    // out.
    EXPECT_EQ(r.body["status"].value("reason", ""), c.reason);
    // RBAC rules can only grant. A refusal is therefore "not allowed" without the explicit
    // "denied", and even the missing role shows up in the reason and not as an evaluationError.
    EXPECT_FALSE(r.body["status"].contains("denied"));
    EXPECT_FALSE(r.body["status"].contains("evaluationError"));
  }
}

TEST_F(RBACTest, ReviewsAreValidated) {
  const std::string path = "/apis/authorization.k8s.io/v1/subjectaccessreviews";
  // Attributes without a user or a group: there is nobody to decide about.
  const Reply nobody = admin_->Post(path, {{"spec", {{"resourceAttributes", {{"verb", "get"}}}}}});
  EXPECT_EQ(nobody.status, 422);
  // The quoted name is empty because the review was sent without metadata.
  EXPECT_EQ(nobody.Message(),
            "SubjectAccessReview.authorization.k8s.io \"\" is invalid: spec.user: Invalid value: \"\": at "
            "least one of user or group must be specified");
  // The opposite gap: a user is given, but no attributes of either sort.
  const Reply nothing = admin_->Post(path, {{"spec", {{"user", "carol"}}}});
  EXPECT_EQ(nothing.status, 422);
  EXPECT_EQ(nothing.Message(),
            "SubjectAccessReview.authorization.k8s.io \"\" is invalid: spec.resourceAttributes: Invalid "
            "value: \"null\": exactly one of nonResourceAttributes or resourceAttributes must be specified");
}

TEST_F(RBACTest, RealRequestsOfATokenFollowTheBindings) {
  auto token = server_->IssueToken("team-a", "alice");
  ASSERT_TRUE(token);
  TestClient alice = ClientWithToken(*token);

  // A permitted list in a namespace without pods is a success with an empty array, not a 404.
  const Reply pods = alice.Get("/api/v1/namespaces/team-a/pods");
  EXPECT_EQ(pods.status, 200);
  EXPECT_EQ(pods.body["kind"], "PodList");
  EXPECT_EQ(pods.body["items"], json::array());

  struct Case {
    std::string method;
    std::string path;
    int code;
    std::string message;
  };
  // The two PUT cases show that permission is checked before existence: "settings" may be updated
  // and is then not found, while "other" is refused without revealing whether it exists. The token
  // requests differ in the same way, since "edit" reaches team-b but not default. In team-c the
  // failed role lookup is appended to the usual refusal.
  const Case cases[] = {
      {"GET", "/api/v1/namespaces/team-a/secrets", 403,
       R"(secrets is forbidden: User "system:serviceaccount:team-a:alice" cannot list resource "secrets" in API group "" in the namespace "team-a")"},
      {"PUT", "/api/v1/namespaces/team-a/configmaps/settings", 404, R"(configmaps "settings" not found)"},
      {"PUT", "/api/v1/namespaces/team-a/configmaps/other", 403,
       R"(configmaps "other" is forbidden: User "system:serviceaccount:team-a:alice" cannot update resource "configmaps" in API group "" in the namespace "team-a")"},
      {"POST", "/api/v1/namespaces/default/serviceaccounts/alice/token", 403,
       R"(serviceaccounts "alice" is forbidden: User "system:serviceaccount:team-a:alice" cannot create resource "serviceaccounts/token" in API group "" in the namespace "default")"},
      {"POST", "/api/v1/namespaces/team-b/serviceaccounts/alice/token", 404,
       R"(serviceaccounts "alice" not found)"},
      {"GET", "/api/v1/namespaces/team-c/pods", 403,
       R"(pods is forbidden: User "system:serviceaccount:team-a:alice" cannot list resource "pods" in API group "" in the namespace "team-c": rbac: RBAC: role.rbac.authorization.k8s.io "gone" not found)"},
      {"GET", "/apis/rbac.authorization.k8s.io/v1/clusterroles", 403,
       R"(clusterroles.rbac.authorization.k8s.io is forbidden: User "system:serviceaccount:team-a:alice" cannot list resource "clusterroles" in API group "rbac.authorization.k8s.io" at the cluster scope)"},
      {"GET", "/api/v1/namespaces", 200, ""},
      {"GET", "/apis", 200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The object in the body is named after the last part of the path, so a PUT to
    // ".../configmaps/settings" carries the name "settings". A GET is sent without a body.
    const std::string body =
        c.method == "GET" ? "" : json{{"metadata", {{"name", c.path.substr(c.path.rfind('/') + 1)}}}}.dump();
    const Reply r = alice.Send(c.method, c.path, body);
    EXPECT_EQ(r.status, c.code) << r.text;
    // An empty message marks the cases where the status alone is compared.
    if (!c.message.empty()) {
      EXPECT_EQ(r.Message(), c.message);
    }
  }

  // A Subject access review is for those allowed to ask about others; the self review for everyone.
  EXPECT_EQ(alice
                .Post("/apis/authorization.k8s.io/v1/subjectaccessreviews",
                      {{"spec", {{"user", "carol"}, {"resourceAttributes", {{"verb", "get"}}}}}})
                .status,
            403);
  // The spec names no user, because a self review is about the caller; the answer agrees with the
  // pod list that alice fetched above.
  const Reply self = alice.Post(
      "/apis/authorization.k8s.io/v1/selfsubjectaccessreviews",
      {{"spec",
        {{"resourceAttributes", {{"namespace", "team-a"}, {"verb", "list"}, {"resource", "pods"}}}}}});
  ASSERT_EQ(self.status, 201) << self.text;
  EXPECT_EQ(self.body["kind"], "SelfSubjectAccessReview");
  EXPECT_EQ(self.body["status"]["allowed"], true);

  const Reply who = alice.Post("/apis/authentication.k8s.io/v1/selfsubjectreviews", json::object());
  ASSERT_EQ(who.status, 201) << who.text;
  EXPECT_EQ(who.body["status"]["userInfo"]["username"], kAlice);
  // The uid ties the token to this very account object, which the user name alone would not do.
  EXPECT_EQ(who.body["status"]["userInfo"]["uid"], alice_["metadata"]["uid"]);
  EXPECT_EQ(who.body["status"]["userInfo"]["groups"], kAliceGroups);
}

TEST_F(RBACTest, ImpersonationActsAsTheAccount) {
  // The admin connection stays the same and this header changes whose rights count: team-a is open
  // to alice and default is not.
  const httplib::Headers as_alice = {{"Impersonate-User", kAlice}};
  EXPECT_EQ(admin_->Get("/api/v1/namespaces/team-a/pods", as_alice).status, 200);
  const Reply denied = admin_->Get("/api/v1/namespaces/default/pods", as_alice);
  EXPECT_EQ(denied.status, 403);
  EXPECT_NE(denied.Message().find("User \"system:serviceaccount:team-a:alice\" cannot list"),
            std::string::npos);
  // No Impersonate-Group is sent, yet the full set of service account groups is expected.
  // Impersonation derives them from the account name, unlike a SubjectAccessReview, which takes
  // the groups as given.
  const Reply who = admin_->Send("POST", "/apis/authentication.k8s.io/v1/selfsubjectreviews", "{}",
                                 "application/json", as_alice);
  EXPECT_EQ(who.body["status"]["userInfo"]["groups"], kAliceGroups);
  const Reply with_group =
      admin_->Send("POST", "/apis/authentication.k8s.io/v1/selfsubjectreviews", "{}", "application/json",
                   {{"Impersonate-User", "frank"}, {"Impersonate-Group", "devs"}});
  // For an ordinary user the groups from the header are kept and system:authenticated is added
  // after them.
  EXPECT_EQ(with_group.body["status"]["userInfo"]["groups"], json({"devs", "system:authenticated"}));

  // Only those allowed to impersonate may.
  auto token = server_->IssueToken("team-a", "alice");
  ASSERT_TRUE(token);
  // alice may list these pods under her own name, so the 403 can only come from the check on
  // impersonating bob.
  const Reply refused =
      ClientWithToken(*token).Get("/api/v1/namespaces/team-a/pods", {{"Impersonate-User", "bob"}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(
      refused.Message(),
      R"(users "bob" is forbidden: User "system:serviceaccount:team-a:alice" cannot impersonate resource "users" in API group "" at the cluster scope)");
}

TEST_F(RBACTest, BindingsAndRolesCannotGrantWhatTheWriterLacks) {
  // alice reads pods, their logs and configmaps in team-a and edits team-b.
  MustCreate("roles",
             {{"metadata", {{"name", "quota"}, {"namespace", "team-a"}}},
              {"rules",
               {Rule({""}, {"configmaps"}, {"get"}), Rule({""}, {"resourcequotas"}, {"create", "delete"}),
                Rule({""}, {"secrets"}, {"get"}, {"one"})}}});
  // Writing roles and bindings is allowed her everywhere; bind and escalate are not.
  MustCreate("clusterroles", {{"metadata", {{"name", "rbac-writer"}}},
                              {"rules",
                               {Rule({"rbac.authorization.k8s.io"}, {"roles", "rolebindings"},
                                     {"create", "get", "patch", "update"})}}});
  // Without this right her writes would be turned down by the ordinary permission check and would
  // not reach the comparison of the granted rules with her own, which this test is about.
  Bind("clusterrolebindings", "", "alice-writes-rbac", Ref("ClusterRole", "rbac-writer"),
       {{{"kind", "ServiceAccount"}, {"name", "alice"}, {"namespace", "team-a"}}});
  auto token = server_->IssueToken("team-a", "alice");
  ASSERT_TRUE(token);
  TestClient alice = ClientWithToken(*token);
  // The common part of the refusals. The rules that the writer lacks follow it, one per line.
  const std::string held =
      "user \"system:serviceaccount:team-a:alice\" (groups=[\"system:serviceaccounts\" "
      "\"system:serviceaccounts:team-a\" \"system:authenticated\"]) is attempting to grant RBAC permissions "
      "not currently held:\n";
  const json bob = {{{"kind", "User"}, {"name", "bob"}}};
  // The subject is bob throughout, so alice is passing rights on to somebody else and not
  // extending her own.
  const auto binding = [&](const std::string& ns, const std::string& name, const json& ref) {
    return json{{"metadata", {{"name", name}, {"namespace", ns}}}, {"roleRef", ref}, {"subjects", bob}};
  };

  struct Case {
    std::string name;
    std::string path;
    json body;
    int status;
    std::string message;
  };
  // Only the missing rules are listed. "quota" has three, but alice already holds the one to get
  // configmaps in team-a through "reader", so two remain in the message. Binding "edit" in team-b
  // passes because she holds exactly that role there. A binding to an unknown role ends in 404, as
  // there are no rules to compare.
  const Case cases[] = {
      {"a role alice holds", "/apis/rbac.authorization.k8s.io/v1/namespaces/team-b/rolebindings",
       binding("team-b", "bob-edit", Ref("ClusterRole", "edit")), 201, ""},
      {"a role with rules alice lacks", "/apis/rbac.authorization.k8s.io/v1/namespaces/team-a/rolebindings",
       binding("team-a", "bob-quota", Ref("Role", "quota")), 403,
       "rolebindings.rbac.authorization.k8s.io \"bob-quota\" is forbidden: " + held +
           "{APIGroups:[\"\"], Resources:[\"resourcequotas\"], Verbs:[\"create\" \"delete\"]}\n"
           "{APIGroups:[\"\"], Resources:[\"secrets\"], ResourceNames:[\"one\"], Verbs:[\"get\"]}"},
      {"a role that does not exist", "/apis/rbac.authorization.k8s.io/v1/namespaces/team-b/rolebindings",
       binding("team-b", "bob-gone", Ref("ClusterRole", "gone")), 404,
       "clusterroles.rbac.authorization.k8s.io \"gone\" not found"},
      {"a Role with rules alice lacks",
       "/apis/rbac.authorization.k8s.io/v1/namespaces/team-c/roles",
       {{"metadata", {{"name", "secret-reader"}, {"namespace", "team-c"}}},
        {"rules", {Rule({""}, {"secrets"}, {"get", "list"})}}},
       403,
       "roles.rbac.authorization.k8s.io \"secret-reader\" is forbidden: " + held +
           "{APIGroups:[\"\"], Resources:[\"secrets\"], Verbs:[\"get\" \"list\"]}"
           // alice's binding in team-c names a Role that is gone.
           "; resolution errors: [roles.rbac.authorization.k8s.io \"gone\" not found]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The refused POST for "bob-quota" must leave nothing behind, because the same name is created
    // again after the loop.
    const Reply r = alice.Post(c.path, c.body);
    EXPECT_EQ(r.status, c.status) << r.text;
    if (!c.message.empty()) {
      EXPECT_EQ(r.Message(), c.message);
    }
  }

  // Changing a binding is checked like creating it; the verb bind on the role lets it through.
  MustCreate("rolebindings", binding("team-a", "bob-quota", Ref("Role", "quota")));
  const std::string path = "/apis/rbac.authorization.k8s.io/v1/namespaces/team-a/rolebindings/bob-quota";
  const json relabel = {{"metadata", {{"labels", {{"team", "a"}}}}}};
  // The patch touches nothing but a label and is still refused: what counts is the role that the
  // resulting binding refers to, not which field has changed.
  EXPECT_EQ(alice.Patch(path, relabel).status, 403);
  // The verb bind applies to the role being referred to, and resourceNames limits it to "quota".
  // It gives alice none of the rights in that role, only the right to hand it out.
  MustCreate("roles", {{"metadata", {{"name", "quota-binder"}, {"namespace", "team-a"}}},
                       {"rules", {Rule({"rbac.authorization.k8s.io"}, {"roles"}, {"bind"}, {"quota"})}}});
  Bind("rolebindings", "team-a", "alice-binds-quota", Ref("Role", "quota-binder"),
       {{{"kind", "ServiceAccount"}, {"name", "alice"}, {"namespace", "team-a"}}});
  // The same patch now succeeds although she still lacks the rules on resourcequotas and secrets,
  // so bind replaces the comparison of rules.
  EXPECT_EQ(alice.Patch(path, relabel).status, 200);
}

}  // namespace
}  // namespace tessary::testcluster
