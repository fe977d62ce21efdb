/*
 * Sends JSON requests to the test cluster's HTTP API and checks status codes, returned objects and
 * error texts against the behaviour of a Kubernetes API server. Requests go in through admin_,
 * while server_ gives a direct look at the store and control over the clock and over how long a
 * deleted namespace lingers. Tests built on ObjectsTest start with an existing namespace "team".
 * Namespace removal finishes in the background, so tests poll for it with WaitGone before they
 * look at what is left. A second fixture runs the server over plain HTTP with a fixed operator
 * token.
 */
#include <regex>
#include <thread>

#include "cluster_fixture.h"

namespace tessary::testcluster {
namespace {

using nlohmann::json;

// Has no trailing slash, so "/alice" or "?dryRun=All" can be appended. It is a plain char pointer
// and must be wrapped in std::string before anything is added with +.
constexpr const char* kSAs = "/api/v1/namespaces/team/serviceaccounts";

// The smallest body for a ServiceAccount. Kind and apiVersion are left out, and the server's
// answer has to supply them.
json SA(const std::string& name) { return {{"metadata", {{"name", name}}}}; }

class ObjectsTest : public ClusterTest {
 protected:
  void SetUp() override {
    ClusterTest::SetUp();
    // Must follow the base set-up, because creating the namespace needs the running server. Each
    // test then finds "team" present and without ServiceAccounts.
    Namespace("team");
  }
  // Polls until the object is gone or five seconds have passed.
  bool WaitGone(std::string_view resource, std::string_view ns, std::string_view name) {
    // 500 rounds of 10 ms make up the five seconds; the time spent in Get comes on top. The first
    // miss returns at once, so a quick clean-up costs little waiting.
    for (int i = 0; i < 500; ++i) {
      if (!server_->Get(resource, ns, name)) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(ObjectsTest, CreateGetAndListCarryServerFields) {
  const Reply created = admin_->Post(kSAs, SA("alice"));
  ASSERT_EQ(created.status, 201) << created.text;
  // A reference into created, not a copy, so it is valid only as long as created is. On a const
  // json, operator[] does not add a missing key; the key has to exist.
  const json& meta = created.body["metadata"];
  EXPECT_EQ(created.body["kind"], "ServiceAccount");
  EXPECT_EQ(created.body["apiVersion"], "v1");
  EXPECT_EQ(meta["namespace"], "team");
  // The pattern is a version 4 UUID: the third group starts with 4, and the fourth with 8, 9, a or
  // b.
  EXPECT_TRUE(
      std::regex_match(meta["uid"].get<std::string>(),
                       std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  // The time is in UTC with whole seconds; a fraction or a numeric offset would not match.
  EXPECT_TRUE(std::regex_match(meta["creationTimestamp"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  const long long rv = std::stoll(meta["resourceVersion"].get<std::string>());

  // Compares the whole body, so a read must return exactly what the create answered, server fields
  // included.
  EXPECT_EQ(admin_->Get(std::string(kSAs) + "/alice").body, created.body);

  // One counter for every kind: a later Role gets a later version.
  const Reply role = admin_->Post("/apis/rbac.authorization.k8s.io/v1/namespaces/team/roles",
                                  {{"metadata", {{"name", "r"}}}, {"rules", json::array()}});
  ASSERT_EQ(role.status, 201) << role.text;
  EXPECT_GT(std::stoll(role.body["metadata"]["resourceVersion"].get<std::string>()), rv);

  const Reply list = admin_->Get(kSAs);
  ASSERT_EQ(list.status, 200);
  EXPECT_EQ(list.body["kind"], "ServiceAccountList");
  EXPECT_EQ(list.body["apiVersion"], "v1");
  // The list carries the version of the store, not that of its newest item. The Role was stored
  // after alice, so with alice at 10 the list must say 11 or more, although alice is the only
  // item.
  EXPECT_GE(std::stoll(list.body["metadata"]["resourceVersion"].get<std::string>()), rv + 1);
  ASSERT_EQ(list.body["items"].size(), 1u);
  // The list's own kind already tells the type, so its items go without kind and apiVersion.
  EXPECT_FALSE(list.body["items"][0].contains("kind"));
  EXPECT_FALSE(list.body["items"][0].contains("apiVersion"));
  EXPECT_EQ(list.body["items"][0]["metadata"]["uid"], meta["uid"]);

  // All namespaces at once.
  ServiceAccount("default", "bob");
  // alice in "team" and bob in "default" make two. The count also requires that no namespace comes
  // with a ServiceAccount of its own.
  EXPECT_EQ(admin_->Get("/api/v1/serviceaccounts").body["items"].size(), 2u);
}

// Each row is one request that must fail, with the status code, reason and full message expected
// for it. Bodies are raw strings and not json, so that a row can send text that does not parse.
TEST_F(ObjectsTest, FailuresAnswerWithTheAPIsStatus) {
  ServiceAccount("team", "alice");
  struct Case {
    std::string name;
    std::string method;
    std::string path;
    std::string body;
    int code;
    std::string reason;
    std::string message;
  };
  const Case cases[] = {
      {"missing object", "GET", std::string(kSAs) + "/ghost", "", 404, "NotFound",
       R"(serviceaccounts "ghost" not found)"},
      {"missing object of a group", "GET", "/apis/rbac.authorization.k8s.io/v1/namespaces/team/roles/ghost",
       "", 404, "NotFound", R"(roles.rbac.authorization.k8s.io "ghost" not found)"},
      {"existing name", "POST", kSAs, SA("alice").dump(), 409, "AlreadyExists",
       R"(serviceaccounts "alice" already exists)"},
      {"missing namespace", "POST", "/api/v1/namespaces/nowhere/serviceaccounts", SA("x").dump(), 404,
       "NotFound", R"(namespaces "nowhere" not found)"},
      {"unknown resource", "GET", "/api/v1/namespaces/team/widgets", "", 404, "NotFound",
       "the server could not find the requested resource"},
      {"name differs from the URL", "PUT", std::string(kSAs) + "/alice", SA("bob").dump(), 400, "BadRequest",
       "the name of the object (bob) does not match the name on the URL (alice)"},
      {"namespace differs from the URL", "POST", kSAs,
       json{{"metadata", {{"name", "x"}, {"namespace", "other"}}}}.dump(), 400, "BadRequest",
       "the namespace of the provided object does not match the namespace sent on the request"},
      {"body is not JSON", "POST", kSAs, "{nope", 400, "BadRequest", "the request body is not valid JSON"},
      {"delete of a collection", "DELETE", kSAs, "", 405, "MethodNotAllowed",
       "the server does not allow this method on the requested resource"},
      {"update of a missing ServiceAccount", "PUT", std::string(kSAs) + "/ghost", SA("ghost").dump(), 404,
       "NotFound", R"(serviceaccounts "ghost" not found)"},
  };
  for (const auto& c : cases) {
    // Adds the row's name to the failures below, which would otherwise all point at the same
    // lines.
    SCOPED_TRACE(c.name);
    const Reply r = admin_->Send(c.method, c.path, c.body);
    EXPECT_EQ(r.status, c.code) << r.text;
    EXPECT_EQ(r.body["kind"], "Status");
    EXPECT_EQ(r.body["status"], "Failure");
    // The code is repeated inside the Status body and has to agree with the HTTP status.
    EXPECT_EQ(r.body["code"], c.code);
    EXPECT_EQ(r.body["reason"], c.reason);
    EXPECT_EQ(r.Message(), c.message);
  }
  const Reply missing = admin_->Get(std::string(kSAs) + "/ghost");
  // Equality covers the whole details object, so an extra key, such as a group for this core
  // resource, would fail the test.
  EXPECT_EQ(missing.body["details"], (json{{"name", "ghost"}, {"kind", "serviceaccounts"}}));
}

TEST_F(ObjectsTest, StaleResourceVersionConflicts) {
  const json first = ServiceAccount("team", "alice");
  // The copy keeps the resourceVersion of the first read, which makes the PUT conditional: it goes
  // through only while the stored object still has that version.
  json update = first;
  update["metadata"]["labels"] = {{"step", "one"}};
  const Reply ok = admin_->Put(std::string(kSAs) + "/alice", update);
  ASSERT_EQ(ok.status, 200) << ok.text;
  // Versions are compared for being different only; clients should treat them as opaque strings.
  EXPECT_NE(ok.body["metadata"]["resourceVersion"], first["metadata"]["resourceVersion"]);

  update["metadata"]["labels"] = {{"step", "two"}};  // still carries the first version
  const Reply stale = admin_->Put(std::string(kSAs) + "/alice", update);
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.body["reason"], "Conflict");
  EXPECT_EQ(stale.Message(),
            "Operation cannot be fulfilled on serviceaccounts \"alice\": the object has been modified; "
            "please apply your changes to the latest version and try again");

  // Without a version the update is unconditional.
  update["metadata"].erase("resourceVersion");
  EXPECT_EQ(admin_->Put(std::string(kSAs) + "/alice", update).status, 200);
  // The label was "one" after the first update, so "two" shows that the PUT without a version
  // really was stored.
  EXPECT_EQ((*server_->Get("serviceaccounts", "team", "alice"))["metadata"]["labels"]["step"], "two");

  // A different UID in the body is a failed precondition.
  update["metadata"]["uid"] = "another-uid";
  // The body has had no resourceVersion since the erase above, so the UID is the only thing left
  // that can cause this conflict.
  const Reply uid = admin_->Put(std::string(kSAs) + "/alice", update);
  EXPECT_EQ(uid.status, 409);
  EXPECT_NE(uid.Message().find("Precondition failed: UID in precondition: another-uid"), std::string::npos);
}

TEST_F(ObjectsTest, UpdateThatChangesNothingKeepsTheVersion) {
  const json sa = ServiceAccount("team", "alice");
  // Sends the object back exactly as it was received. A new version here would mean that the
  // server had stored an identical object again.
  const Reply same = admin_->Put(std::string(kSAs) + "/alice", sa);
  ASSERT_EQ(same.status, 200);
  EXPECT_EQ(same.body["metadata"]["resourceVersion"], sa["metadata"]["resourceVersion"]);
}

TEST_F(ObjectsTest, PutCreatesRBACObjectsButNotServiceAccounts) {
  const json binding = {
      {"metadata", {{"name", "b"}}},
      {"roleRef", {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "ClusterRole"}, {"name", "view"}}},
      {"subjects", {{{"kind", "ServiceAccount"}, {"name", "alice"}, {"namespace", "team"}}}}};
  const Reply created =
      admin_->Put("/apis/rbac.authorization.k8s.io/v1/namespaces/team/rolebindings/b", binding);
  // The binding did not exist, so the PUT answers 201 for a creation and not 200 for an update.
  EXPECT_EQ(created.status, 201) << created.text;
  EXPECT_EQ(admin_->Put(std::string(kSAs) + "/ghost", SA("ghost")).status, 404);
}

TEST_F(ObjectsTest, DeleteChecksPreconditions) {
  const json sa = ServiceAccount("team", "alice");
  const std::string uid = sa["metadata"]["uid"];
  const std::string rv = sa["metadata"]["resourceVersion"];

  // Only the UID is given, so the refusal cannot come from a version. The message quotes both the
  // UID asked for and the one on record.
  const Reply wrong_uid =
      admin_->Delete(std::string(kSAs) + "/alice", {{"preconditions", {{"uid", "wrong"}}}});
  EXPECT_EQ(wrong_uid.status, 409);
  EXPECT_EQ(wrong_uid.body["reason"], "Conflict");
  EXPECT_EQ(wrong_uid.Message(),
            "Operation cannot be fulfilled on ServiceAccount \"alice\": the UID in the precondition (wrong) "
            "does not match the UID in record (" +
                uid + "). The object might have been deleted and then recreated");
  EXPECT_EQ(wrong_uid.body["details"]["kind"], "ServiceAccount");
  // The UID is right this time, which leaves the version as the only mismatch. Alice was created
  // after the namespace "team" from the same counter, so her version is past 1.
  const Reply wrong_rv = admin_->Delete(std::string(kSAs) + "/alice",
                                        {{"preconditions", {{"uid", uid}, {"resourceVersion", "1"}}}});
  EXPECT_EQ(wrong_rv.status, 409);
  EXPECT_NE(wrong_rv.Message().find(
                "the ResourceVersion in the precondition (1) does not match the ResourceVersion in record (" +
                rv + "). The object might have been modified"),
            std::string::npos)
      << wrong_rv.Message();
  // Neither refused delete may have removed the object. This is an ASSERT because the successful
  // delete below needs alice to be there.
  ASSERT_TRUE(server_->Get("serviceaccounts", "team", "alice"));

  const Reply ok = admin_->Delete(std::string(kSAs) + "/alice",
                                  {{"preconditions", {{"uid", uid}, {"resourceVersion", rv}}}});
  ASSERT_EQ(ok.status, 200) << ok.text;
  // A deleted ServiceAccount comes back as the object, not as a Status.
  EXPECT_EQ(ok.body["kind"], "ServiceAccount");
  EXPECT_EQ(ok.body["metadata"]["uid"], uid);
  EXPECT_EQ(admin_->Get(std::string(kSAs) + "/alice").status, 404);
  // Without finalizers the object is gone as soon as the first delete answers, so a second delete
  // finds nothing and is not a silent success.
  EXPECT_EQ(admin_->Delete(std::string(kSAs) + "/alice").status, 404);
}

TEST_F(ObjectsTest, DryRunValidatesButNeverStores) {
  const std::string before = admin_->Get(kSAs).body["metadata"]["resourceVersion"];
  const Reply dry = admin_->Post(std::string(kSAs) + "?dryRun=All", SA("alice"));
  ASSERT_EQ(dry.status, 201) << dry.text;
  EXPECT_TRUE(dry.body["metadata"].contains("uid"));
  // A dry run goes far enough to give the object a UID, but a resourceVersion comes only from
  // storing it, so the answer must not have one.
  EXPECT_FALSE(dry.body["metadata"].contains("resourceVersion"));
  EXPECT_EQ(admin_->Get(std::string(kSAs) + "/alice").status, 404);

  // A dry run still fails where the real one would.
  EXPECT_EQ(admin_->Post(std::string(kSAs) + "?dryRun=All", SA("Alice")).status, 422);
  EXPECT_EQ(admin_->Post("/api/v1/namespaces/nowhere/serviceaccounts?dryRun=All", SA("a")).status, 404);

  const json sa = ServiceAccount("team", "bob");
  json changed = sa;
  changed["metadata"]["labels"] = {{"x", "y"}};
  EXPECT_EQ(admin_->Put(std::string(kSAs) + "/bob?dryRun=All", changed).status, 200);
  EXPECT_EQ(admin_->Delete(std::string(kSAs) + "/bob?dryRun=All").status, 200);
  // For a delete, dryRun may also come in the options body in place of the query string, and then
  // it is a list.
  EXPECT_EQ(admin_->Delete(std::string(kSAs) + "/bob", {{"dryRun", {"All"}}}).status, 200);
  // sa was taken before the dry update and the two dry deletes. Equality of the whole object,
  // version included, shows that none of them left a trace.
  EXPECT_EQ(*server_->Get("serviceaccounts", "team", "bob"), sa);

  // An unknown value is refused. Ignoring it would turn a request meant as a trial into a real
  // write.
  EXPECT_EQ(admin_->Post(std::string(kSAs) + "?dryRun=Some", SA("c")).status, 400);
  EXPECT_NE(before, admin_->Get(kSAs).body["metadata"]["resourceVersion"]);  // bob's creation moved it
}

TEST_F(ObjectsTest, DeletedNamespaceTerminatesThenTakesItsContent) {
  // With a negative delay the namespace stays in Terminating until the setting changes, so the
  // checks below do not race with the clean-up.
  server_->SetTerminatingDelay(std::chrono::milliseconds(-1));
  ServiceAccount("team", "alice");
  const Reply del = admin_->Delete("/api/v1/namespaces/team");
  ASSERT_EQ(del.status, 200) << del.text;
  EXPECT_EQ(del.body["kind"], "Namespace");
  EXPECT_TRUE(del.body["metadata"].contains("deletionTimestamp"));
  EXPECT_EQ(del.body["status"]["phase"], "Terminating");
  // The finalizer is still listed in the answer: the delete has only marked the namespace, and the
  // removal comes later.
  EXPECT_EQ(del.body["spec"]["finalizers"], json::array({"kubernetes"}));

  // New content is refused with 403, so the namespace cannot fill up again while it is being
  // emptied.
  const Reply inside = admin_->Post(kSAs, SA("bob"));
  EXPECT_EQ(inside.status, 403);
  EXPECT_EQ(inside.body["reason"], "Forbidden");
  EXPECT_EQ(inside.Message(),
            "serviceaccounts \"bob\" is forbidden: unable to create new content in namespace team because it "
            "is being terminated");
  const Reply again = admin_->Delete("/api/v1/namespaces/team");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(
      again.Message(),
      "Operation cannot be fulfilled on namespaces \"team\": The system is ensuring all content is removed "
      "from this namespace.  Upon completion, this namespace will automatically be purged by the system.");
  // The name stays taken until the old namespace is really gone, so a recreate at this point is a
  // conflict.
  const Reply recreate = admin_->Post("/api/v1/namespaces", {{"metadata", {{"name", "team"}}}});
  EXPECT_EQ(recreate.status, 409);
  EXPECT_EQ(recreate.Message(), "object is being deleted: namespaces \"team\" already exists");
  // Existing content can still be read while the namespace is terminating; it was not removed by
  // the delete request itself.
  EXPECT_TRUE(server_->Get("serviceaccounts", "team", "alice"));

  // The new delay also applies to a namespace that is already terminating: at zero it is due at
  // once.
  server_->SetTerminatingDelay(std::chrono::milliseconds(0));
  EXPECT_TRUE(WaitGone("namespaces", "", "team"));
  // No polling is needed here, because the content has to be gone by the time the namespace itself
  // is.
  EXPECT_FALSE(server_->Get("serviceaccounts", "team", "alice"));
}

TEST_F(ObjectsTest, TerminatingDelayFollowsTheServersClock) {
  // An hour is far longer than the test runs, so only AdvanceClock can make a namespace due.
  // WaitGone still polls in real time.
  server_->SetTerminatingDelay(std::chrono::hours(1));
  // "early" is deleted 40 minutes before "team": when the clock has moved
  // 80 minutes, "early" is due and "team" is not. "early" being gone shows
  // the clean-up ran after the clock moved, and left "team" alone.
  Namespace("early");
  ASSERT_EQ(admin_->Delete("/api/v1/namespaces/early").status, 200);
  server_->AdvanceClock(std::chrono::minutes(40));
  ASSERT_EQ(admin_->Delete("/api/v1/namespaces/team").status, 200);
  server_->AdvanceClock(std::chrono::minutes(40));
  EXPECT_TRUE(WaitGone("namespaces", "", "early"));
  EXPECT_TRUE(server_->Get("namespaces", "", "team"));
  // Puts "team" at 40 + 30 = 70 minutes since its delete, past the delay of 60.
  server_->AdvanceClock(std::chrono::minutes(30));
  EXPECT_TRUE(WaitGone("namespaces", "", "team"));
}

TEST_F(ObjectsTest, FinalizersHoldAnObjectUntilTheyAreRemoved) {
  server_->SetTerminatingDelay(std::chrono::milliseconds(-1));
  MustCreate("serviceaccounts",
             {{"metadata", {{"name", "held"}, {"namespace", "team"}, {"finalizers", {"example.com/hold"}}}}});
  // With a finalizer present, the delete only sets deletionTimestamp. It answers 200, and the
  // object stays readable.
  const Reply del = admin_->Delete(std::string(kSAs) + "/held");
  ASSERT_EQ(del.status, 200);
  EXPECT_TRUE(del.body["metadata"].contains("deletionTimestamp"));
  // Read again after the delete, so that held carries the current resourceVersion and the updates
  // below are not refused as stale.
  json held = admin_->Get(std::string(kSAs) + "/held").body;
  ASSERT_TRUE(held["metadata"].contains("deletionTimestamp"));

  // Once deletion has begun, finalizers may be taken away but not added. The refused update stores
  // nothing, so the version in held is still current for the next PUT.
  held["metadata"]["finalizers"] = {"example.com/hold", "example.com/more"};
  const Reply added = admin_->Put(std::string(kSAs) + "/held", held);
  EXPECT_EQ(added.status, 422) << added.text;

  // Removing the last finalizer completes the delete: this update answers 200, and the object is
  // gone on the next read.
  held["metadata"]["finalizers"] = json::array();
  EXPECT_EQ(admin_->Put(std::string(kSAs) + "/held", held).status, 200);
  EXPECT_EQ(admin_->Get(std::string(kSAs) + "/held").status, 404);
}

TEST_F(ObjectsTest, InvalidObjectsAnswer422) {
  const std::string big(262144, 'x');  // with the key, one byte over
  struct Case {
    std::string name;
    std::string path;
    json body;
    std::string message;  // empty: only the code is checked
  };
  const std::string rbac = "/apis/rbac.authorization.k8s.io/v1";
  // A valid reference, so that in the row using it the subject without a namespace is the only
  // error.
  const json view_ref = {
      {"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "ClusterRole"}, {"name", "view"}};
  // Each row is readable JSON sent to an existing collection, so validation is what has to refuse
  // it. The messages are compared in full, down to the double space before "or '123-abc'" in the
  // first one.
  const Case cases[] = {
      {"namespace name with capitals",
       "/api/v1/namespaces",
       {{"metadata", {{"name", "Team"}}}},
       "Namespace \"Team\" is invalid: metadata.name: Invalid value: \"Team\": a lowercase RFC 1123 label "
       "must consist of lower case alphanumeric characters or '-', and must start and end with an "
       "alphanumeric character (e.g. 'my-name',  or '123-abc', regex used for validation is "
       "'[a-z0-9]([-a-z0-9]*[a-z0-9])?')"},
      {"namespace name with a dot", "/api/v1/namespaces", {{"metadata", {{"name", "a.b"}}}}, ""},
      {"ServiceAccount without a name",
       kSAs,
       {{"metadata", json::object()}},
       "ServiceAccount \"\" is invalid: metadata.name: Required value: name or generateName is required"},
      {"ServiceAccount name with an underscore", kSAs, SA("a_b"), ""},
      {"Role name with a slash",
       rbac + "/namespaces/team/roles",
       {{"metadata", {{"name", "a/b"}}}},
       "Role.rbac.authorization.k8s.io \"a/b\" is invalid: metadata.name: Invalid value: \"a/b\": may not "
       "contain '/'"},
      {"annotations over 256 KiB",
       kSAs,
       {{"metadata", {{"name", "big"}, {"annotations", {{"k", big}}}}}},
       "ServiceAccount \"big\" is invalid: metadata.annotations: Too long: may not be more than 262144 "
       "bytes"},
      {"label value with a space", kSAs, {{"metadata", {{"name", "l"}, {"labels", {{"team", "a b"}}}}}}, ""},
      {"rule without verbs",
       rbac + "/namespaces/team/roles",
       {{"metadata", {{"name", "r"}}}, {"rules", {{{"apiGroups", {""}}, {"resources", {"pods"}}}}}},
       "Role.rbac.authorization.k8s.io \"r\" is invalid: rules[0].verbs: Required value: verbs must contain "
       "at least one value"},
      {"cluster binding of a ServiceAccount without namespace",
       rbac + "/clusterrolebindings",
       {{"metadata", {{"name", "c"}}},
        {"roleRef", view_ref},
        {"subjects", {{{"kind", "ServiceAccount"}, {"name", "a"}}}}},
       "ClusterRoleBinding.rbac.authorization.k8s.io \"c\" is invalid: subjects[0].namespace: Required "
       "value"},
      {"binding to a Role from a ClusterRoleBinding",
       rbac + "/clusterrolebindings",
       {{"metadata", {{"name", "c"}}},
        {"roleRef", {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "Role"}, {"name", "r"}}}},
       "ClusterRoleBinding.rbac.authorization.k8s.io \"c\" is invalid: roleRef.kind: Unsupported value: "
       "\"Role\": supported values: \"ClusterRole\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply r = admin_->Post(c.path, c.body);
    EXPECT_EQ(r.status, 422) << r.text;
    // The reason is checked along with the code, so a row cannot pass on some other kind of
    // refusal.
    EXPECT_EQ(r.body["reason"], "Invalid");
    if (!c.message.empty()) {
      EXPECT_EQ(r.Message(), c.message);
    }
  }
  // Exactly at the limit is fine: keys and values count together.
  const std::string fits(262144 - 1, 'x');
  EXPECT_EQ(admin_->Post(kSAs, {{"metadata", {{"name", "fits"}, {"annotations", {{"k", fits}}}}}}).status,
            201);
}

TEST_F(ObjectsTest, RoleRefOfABindingCannotChange) {
  json binding = MustCreate(
      "rolebindings",
      {{"metadata", {{"name", "b"}, {"namespace", "team"}}},
       {"roleRef", {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "ClusterRole"}, {"name", "view"}}},
       {"subjects", {{{"kind", "User"}, {"name", "carol"}}}}});
  // The request named no apiGroup for the subject, so the value found here was filled in by the
  // server.
  EXPECT_EQ(binding["subjects"][0]["apiGroup"], "rbac.authorization.k8s.io")
      << "User subjects get the RBAC group";
  // binding is the object as the server returned it, with its current version, so the update is
  // not stale and the changed roleRef is what gets refused.
  binding["roleRef"]["name"] = "edit";
  const Reply r = admin_->Put("/apis/rbac.authorization.k8s.io/v1/namespaces/team/rolebindings/b", binding);
  EXPECT_EQ(r.status, 422);
  // The message shows the new reference, "edit", and not the stored one. Its keys are spelled
  // APIGroup, Kind and Name, unlike the apiGroup, kind and name of the request.
  EXPECT_NE(r.Message().find("roleRef: Invalid value: {\"APIGroup\":\"rbac.authorization.k8s.io\","
                             "\"Kind\":\"ClusterRole\",\"Name\":\"edit\"}: field is immutable"),
            std::string::npos)
      << r.Message();
}

TEST_F(ObjectsTest, PatchesOfEachType) {
  const json sa = ServiceAccount("team", "alice");
  const std::string path = std::string(kSAs) + "/alice";

  // The body holds nothing but the label. That the UID is still the same shows the patch was
  // merged into the object and did not replace it.
  const Reply merge = admin_->Patch(path, {{"metadata", {{"labels", {{"team", "blue"}}}}}});
  ASSERT_EQ(merge.status, 200) << merge.text;
  EXPECT_EQ(merge.body["metadata"]["labels"]["team"], "blue");
  EXPECT_EQ(merge.body["metadata"]["uid"], sa["metadata"]["uid"]);

  const Reply strategic = admin_->Patch(path, {{"metadata", {{"annotations", {{"note", "hi"}}}}}},
                                        "application/strategic-merge-patch+json");
  ASSERT_EQ(strategic.status, 200) << strategic.text;
  // The label from the first patch must survive, since this patch speaks of annotations only.
  EXPECT_EQ(strategic.body["metadata"]["labels"]["team"], "blue");
  EXPECT_EQ(strategic.body["metadata"]["annotations"]["note"], "hi");

  // A JSON patch is a list of operations, not a partial object. "replace" needs an existing
  // target, so this step relies on the label set by the first patch.
  const Reply json_patch = admin_->Patch(
      path, json::array({{{"op", "replace"}, {"path", "/metadata/labels/team"}, {"value", "red"}}}),
      "application/json-patch+json");
  ASSERT_EQ(json_patch.status, 200) << json_patch.text;
  EXPECT_EQ(json_patch.body["metadata"]["labels"]["team"], "red");

  // A patch that names an old resourceVersion is refused like a stale update.
  const Reply stale = admin_->Patch(
      path, {{"metadata",
              {{"resourceVersion", sa["metadata"]["resourceVersion"]}, {"labels", {{"team", "green"}}}}}});
  EXPECT_EQ(stale.status, 409);
  // alice exists, so the 415 is about the content type alone. The next line shows that a patch,
  // unlike some PUTs, does not create what is missing.
  EXPECT_EQ(admin_->Patch(path, {{"metadata", json::object()}}, "application/apply-patch+yaml").status, 415);
  EXPECT_EQ(admin_->Patch(std::string(kSAs) + "/ghost", {{"metadata", json::object()}}).status, 404);
}

TEST_F(ObjectsTest, NamespacesGetTheirDefaults) {
  const Reply ns = admin_->Post("/api/v1/namespaces", {{"metadata", {{"name", "fresh"}}}});
  ASSERT_EQ(ns.status, 201);
  // The request gave only a name; the label, the finalizer and the phase are all added by the
  // server.
  EXPECT_EQ(ns.body["metadata"]["labels"]["kubernetes.io/metadata.name"], "fresh");
  EXPECT_EQ(ns.body["spec"]["finalizers"], json::array({"kubernetes"}));
  EXPECT_EQ(ns.body["status"]["phase"], "Active");
  // None of these is created by the test; they have to be there from the start.
  for (const char* builtin : {"default", "kube-system", "kube-public", "kube-node-lease"}) {
    EXPECT_TRUE(server_->Get("namespaces", "", builtin)) << builtin;
  }
  // The refusal is a 403 for this name, unlike "team" in the tests above, which can be deleted.
  const Reply immortal = admin_->Delete("/api/v1/namespaces/default");
  EXPECT_EQ(immortal.status, 403);
  EXPECT_EQ(immortal.Message(), "namespaces \"default\" is forbidden: this namespace may not be deleted");
}

// Runs the server without TLS and with a token chosen in advance, so the tests can compare the
// token literally.
class PlainHTTPTest : public ClusterTest {
 protected:
  Options ClusterOptions() override {
    Options o;
    o.http = true;
    o.admin_token = "operator-secret";
    return o;
  }
};

TEST_F(PlainHTTPTest, ServesHTTPWithTheGivenToken) {
  // Searching from position 0 makes this a test for a prefix. The check stops at the colon, so it
  // holds for whatever port the server got.
  EXPECT_EQ(server_->URL().rfind("http://127.0.0.1:", 0), 0u);
  // Without TLS there is no certificate authority, so the PEM is empty, and the kubeconfig below
  // must leave its entry out entirely.
  EXPECT_EQ(server_->CAPEM(), "");
  EXPECT_EQ(server_->AdminToken(), "operator-secret");
  // The fixture's own client has to work over plain HTTP with this token too.
  EXPECT_EQ(admin_->Get("/api/v1/namespaces/default").status, 200);
  // The argument becomes the name of the current context, as the last check shows.
  const std::string config = server_->OperatorKubeconfig("local");
  EXPECT_EQ(config.find("certificate-authority-data"), std::string::npos);
  EXPECT_NE(config.find("token: \"operator-secret\""), std::string::npos) << config;
  EXPECT_NE(config.find("current-context: \"local\""), std::string::npos);
}

}  // namespace
}  // namespace tessary::testcluster
