/*
 * Checks what the typed client puts on the wire and how it reads the answers, including errors. A
 * FakeApiServer plays the API server: a test sets its reply, calls the client, then looks at the
 * recorded request, the decoded object or the error. Replies can be changed while a client is in
 * use, so one client can go through several kinds of failure. The tests also hold the client to
 * keeping fields it has no members for, and to refusing an incomplete object before anything is
 * sent.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client_test_util.h"

namespace tessary::kube {
namespace {

using testing::Bg;
using testing::ConfigFor;
using testing::FakeApiServer;
using testing::MustClient;
using testing::Reply;
using testing::StatusBody;

// Gives the create, update and hook tests the same valid binding. The expected JSON in the table
// spells out these values, so a change here has to be made there too.
RoleBinding Binding() {
  RoleBinding b;
  b.metadata.name = "tessary-alice-view";
  b.metadata.namespace_name = "team-a";
  b.metadata.labels = {{"app.kubernetes.io/managed-by", "tessary"}};
  // The API group is empty because service accounts belong to the core group; the expected bodies
  // show that an empty group is left out of the JSON.
  b.subjects = {{"ServiceAccount", "", "alice", "team-a"}};
  b.role_ref = {"rbac.authorization.k8s.io", "ClusterRole", "view"};
  return b;
}

TEST(ClientRequestsTest, PutsEachOperationOnTheWire) {
  FakeApiServer server;
  server.SetHandler([](const httplib::Request& req, httplib::Response& res) {
    // Writes answer with what they were sent; reads with a minimal object.
    Reply(res, 200,
          req.body.empty() ? nlohmann::json{{"metadata", {{"name", "x"}}}} : nlohmann::json::parse(req.body));
  });
  Client client = MustClient(ConfigFor(server));
  struct Case {
    std::string name;
    // The operations return different types, so a row keeps just the error, which is empty when
    // the call worked.
    std::function<Error()> call;
    std::string method;
    std::string target;
    std::string body;  // JSON, compared as JSON; empty: no body
  };
  const std::vector<Case> cases = {
      {"get namespaced", [&] { return client.ServiceAccounts().Get(Bg(), "team-a", "alice").error(); }, "GET",
       "/api/v1/namespaces/team-a/serviceaccounts/alice", ""},
      {"get cluster-scoped", [&] { return client.ClusterRoles().Get(Bg(), "view").error(); }, "GET",
       "/apis/rbac.authorization.k8s.io/v1/clusterroles/view", ""},
      {"list with selector",
       [&] {
         // The selector is one query value, so its own separators have to be escaped: "/" becomes
         // %2F, "=" becomes %3D and "," becomes %2C. Unescaped, characters such as "=" could be
         // taken for part of the query's own syntax.
         return client.ClusterRoleBindings()
             .List(Bg(), {"app.kubernetes.io/managed-by=tessary,app.kubernetes.io/name=alice", ""})
             .error();
       },
       "GET",
       "/apis/rbac.authorization.k8s.io/v1/"
       "clusterrolebindings?labelSelector=app.kubernetes.io%2Fmanaged-by%3Dtessary%2Capp.kubernetes.io%"
       "2Fname%3Dalice",
       ""},
      {"list across namespaces", [&] { return client.RoleBindings().List(Bg(), "").error(); }, "GET",
       "/apis/rbac.authorization.k8s.io/v1/rolebindings", ""},
      {"list in a namespace", [&] { return client.Roles().List(Bg(), "team-a").error(); }, "GET",
       "/apis/rbac.authorization.k8s.io/v1/namespaces/team-a/roles", ""},
      {"create dry run", [&] { return client.RoleBindings().Create(Bg(), Binding(), {true}).error(); },
       "POST", "/apis/rbac.authorization.k8s.io/v1/namespaces/team-a/rolebindings?dryRun=All",
       R"({"apiVersion":"rbac.authorization.k8s.io/v1","kind":"RoleBinding",
           "metadata":{"name":"tessary-alice-view","namespace":"team-a","labels":{"app.kubernetes.io/managed-by":"tessary"}},
           "subjects":[{"kind":"ServiceAccount","name":"alice","namespace":"team-a"}],
           "roleRef":{"apiGroup":"rbac.authorization.k8s.io","kind":"ClusterRole","name":"view"}})"},
      {"create namespace",
       [&] {
         // Neither kind nor apiVersion is set here, yet the body must have both, so the client
         // fills them in from the type. A namespace is cluster-scoped, so its name is in the body
         // and not in the path.
         Namespace ns;
         ns.metadata.name = "team-a";
         return client.Namespaces().Create(Bg(), ns).error();
       },
       "POST", "/api/v1/namespaces",
       R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"team-a"}})"},
      {"create service account",
       [&] {
         ServiceAccount sa;
         sa.metadata.name = "alice";
         sa.metadata.namespace_name = "team-a";
         // An explicit false has to be sent, not dropped as a default: Kubernetes mounts the token
         // when the field is missing.
         sa.automount_service_account_token = false;
         return client.ServiceAccounts().Create(Bg(), sa).error();
       },
       "POST", "/api/v1/namespaces/team-a/serviceaccounts",
       R"({"apiVersion":"v1","kind":"ServiceAccount","metadata":{"name":"alice","namespace":"team-a"},
           "automountServiceAccountToken":false})"},
      {"delete with preconditions",
       [&] {
         // With these preconditions the server deletes the object only if it still has this uid
         // and resource version. An object that was changed, or replaced under the same name,
         // stays. The next row gives the uid alone, and the missing version must not appear in the
         // body.
         return client.RoleBindings().Delete(Bg(), "team-a", "b", {.preconditions = {"uid-1", "42"}});
       },
       "DELETE", "/apis/rbac.authorization.k8s.io/v1/namespaces/team-a/rolebindings/b",
       R"({"apiVersion":"v1","kind":"DeleteOptions","preconditions":{"uid":"uid-1","resourceVersion":"42"}})"},
      {"delete cluster-scoped with uid only",
       [&] { return client.ClusterRoleBindings().Delete(Bg(), "crb", {.preconditions = {.uid = "uid-2"}}); },
       "DELETE", "/apis/rbac.authorization.k8s.io/v1/clusterrolebindings/crb",
       R"({"apiVersion":"v1","kind":"DeleteOptions","preconditions":{"uid":"uid-2"}})"},
      {"update",
       [&] {
         RoleBinding b = Binding();
         // The version makes the write conditional: the server answers with a conflict if the
         // stored object has changed since version 7. Without it, another writer's change could be
         // overwritten unseen.
         b.metadata.resource_version = "7";
         return client.RoleBindings().Update(Bg(), b).error();
       },
       "PUT", "/apis/rbac.authorization.k8s.io/v1/namespaces/team-a/rolebindings/tessary-alice-view",
       R"({"apiVersion":"rbac.authorization.k8s.io/v1","kind":"RoleBinding",
           "metadata":{"name":"tessary-alice-view","namespace":"team-a","resourceVersion":"7",
                       "labels":{"app.kubernetes.io/managed-by":"tessary"}},
           "subjects":[{"kind":"ServiceAccount","name":"alice","namespace":"team-a"}],
           "roleRef":{"apiGroup":"rbac.authorization.k8s.io","kind":"ClusterRole","name":"view"}})"},
      {"token request",
       [&] {
         TokenRequest req;
         // One day in seconds. Nothing else is set, and the body must hold nothing else, so the
         // server chooses the rest.
         req.spec.expiration_seconds = 86400;
         return client.CreateToken(Bg(), "team-a", "alice", req).error();
       },
       "POST", "/api/v1/namespaces/team-a/serviceaccounts/alice/token",
       R"({"apiVersion":"authentication.k8s.io/v1","kind":"TokenRequest","spec":{"expirationSeconds":86400}})"},
      {"subject access review",
       [&] {
         SubjectAccessReview sar;
         sar.spec.user = "system:serviceaccount:team-a:alice";
         // The server judges the user and groups named in the review and does not look up
         // memberships. The groups every service account belongs to must be listed, or rights
         // granted through them would be missed.
         sar.spec.groups = {"system:serviceaccounts", "system:serviceaccounts:team-a",
                            "system:authenticated"};
         // The values are given by position, so their order matters. The empty ones are left out
         // of the body; a missing group means the core group, where pods live.
         sar.spec.resource_attributes = ResourceAttributes{"web", "get", "", "", "pods", "log", ""};
         return client.CreateSubjectAccessReview(Bg(), sar).error();
       },
       "POST", "/apis/authorization.k8s.io/v1/subjectaccessreviews",
       R"({"apiVersion":"authorization.k8s.io/v1","kind":"SubjectAccessReview",
           "spec":{"user":"system:serviceaccount:team-a:alice",
                   "groups":["system:serviceaccounts","system:serviceaccounts:team-a","system:authenticated"],
                   "resourceAttributes":{"namespace":"web","verb":"get","resource":"pods","subresource":"log"}}})"},
      {"raw get",
       [&] {
         // The Accept value asks for the metadata of the pods alone and names plain JSON as second
         // choice, for servers that cannot give the short form. RawGet must pass it on unchanged.
         return client
             .RawGet(Bg(), "/api/v1/namespaces/web/pods",
                     "application/json;as=PartialObjectMetadataList;g=meta.k8s.io;v=v1,application/json")
             .error();
       },
       "GET", "/api/v1/namespaces/web/pods", ""},
  };
  for (const Case& c : cases) {
    const Error err = c.call();
    EXPECT_FALSE(err) << c.name << ": " << err.Message();
    const auto got = server.LastRequest();
    EXPECT_EQ(got.method, c.method) << c.name;
    EXPECT_EQ(got.target, c.target) << c.name;
    EXPECT_EQ(got.Header("Authorization"), "Bearer tok") << c.name;
    if (c.body.empty()) {
      EXPECT_EQ(got.body, "") << c.name;
    } else {
      EXPECT_EQ(got.Header("Content-Type"), "application/json") << c.name;
      // Comparing parsed JSON ignores the order of keys and the white space, but the order inside
      // arrays still counts.
      EXPECT_EQ(nlohmann::json::parse(got.body), nlohmann::json::parse(c.body)) << c.name << "\n" << got.body;
    }
  }
  // This reads the last request of the loop, so the raw get must stay the last row of the table.
  EXPECT_EQ(server.LastRequest().Header("Accept"),
            "application/json;as=PartialObjectMetadataList;g=meta.k8s.io;v=v1,application/json");
}

TEST(ClientRequestsTest, ReadModifyWriteKeepsWhatWeDoNotModel) {
  FakeApiServer server;
  // The object holds more than the test touches, among it owner references, pull secrets and a
  // made-up futureField. An update replaces the whole object, so whatever the client failed to
  // send back would be lost on a real server.
  const nlohmann::json stored = nlohmann::json::parse(R"({
    "apiVersion": "v1", "kind": "ServiceAccount",
    "metadata": {"name": "alice", "namespace": "team-a", "uid": "u-1", "resourceVersion": "41",
                 "creationTimestamp": "2025-03-01T09:30:00Z",
                 "labels": {"app.kubernetes.io/managed-by": "tessary", "team": "a"},
                 "annotations": {"old": "x"},
                 "ownerReferences": [{"kind": "Thing", "name": "t", "uid": "o-1", "apiVersion": "v1"}],
                 "managedFields": [{"manager": "kubectl", "operation": "Update"}]},
    "secrets": [{"name": "alice-token"}],
    "imagePullSecrets": [{"name": "registry"}],
    "automountServiceAccountToken": false,
    "futureField": {"nested": [1, 2, 3]}})");
  // A PUT is answered with its own body, so the object returned by Update shows what was sent.
  server.SetHandler([&](const httplib::Request& req, httplib::Response& res) {
    Reply(res, 200, req.method == "PUT" ? nlohmann::json::parse(req.body) : stored);
  });
  Client client = MustClient(ConfigFor(server));
  auto sa = client.ServiceAccounts().Get(Bg(), "team-a", "alice");
  ASSERT_TRUE(sa) << sa.error().Message();
  EXPECT_EQ(sa->metadata.uid, "u-1");
  EXPECT_EQ(sa->metadata.creation_timestamp, *ParseRFC3339("2025-03-01T09:30:00Z"));
  EXPECT_FALSE(sa->metadata.deletion_timestamp.has_value());
  EXPECT_EQ(sa->automount_service_account_token, false);

  // Removals are the hard part: the label "team" is still in the JSON the object was read from,
  // and must not come back when the edited fields are merged into it.
  sa->metadata.labels.erase("team");
  sa->metadata.annotations.clear();
  // The value is JSON, but an annotation is a string, so it has to arrive as quoted text and not
  // as a nested object.
  sa->metadata.annotations["tessary/credentials"] = R"({"version":1,"items":[]})";
  auto updated = client.ServiceAccounts().Update(Bg(), *sa);
  ASSERT_TRUE(updated) << updated.error().Message();

  // The expectation is the stored object with the same edits applied, so a field that is lost,
  // added or altered anywhere else makes the comparison fail.
  nlohmann::json want = stored;
  want["metadata"]["labels"].erase("team");
  want["metadata"]["annotations"] = {{"tessary/credentials", R"({"version":1,"items":[]})"}};
  EXPECT_EQ(nlohmann::json::parse(server.LastRequest().body), want);
  EXPECT_EQ(updated->raw.Value(), want);
}

TEST(ClientRequestsTest, DecodesListsAndTheirItems) {
  FakeApiServer server;
  server.AlwaysReply(200, nlohmann::json::parse(R"({
    "kind": "ClusterRoleBindingList", "apiVersion": "rbac.authorization.k8s.io/v1",
    "metadata": {"resourceVersion": "900"},
    "items": [
      {"metadata": {"name": "a", "uid": "1", "resourceVersion": "5"},
       "subjects": [{"kind": "Group", "apiGroup": "rbac.authorization.k8s.io", "name": "system:authenticated"}],
       "roleRef": {"apiGroup": "rbac.authorization.k8s.io", "kind": "ClusterRole", "name": "view"}},
      {"metadata": {"name": "b", "deletionTimestamp": "2025-03-01T10:00:00+01:00"},
       "roleRef": {"apiGroup": "rbac.authorization.k8s.io", "kind": "ClusterRole", "name": "edit"}}]})"));
  Client client = MustClient(ConfigFor(server));
  auto list = client.ClusterRoleBindings().List(Bg());
  ASSERT_TRUE(list) << list.error().Message();
  EXPECT_EQ(list->resource_version, "900");
  ASSERT_EQ(list->items.size(), 2u);
  const ClusterRoleBinding& a = list->items[0];
  EXPECT_EQ(a.metadata.name, "a");
  ASSERT_EQ(a.subjects.size(), 1u);
  EXPECT_EQ(a.subjects[0].kind, "Group");
  EXPECT_EQ(a.subjects[0].api_group, "rbac.authorization.k8s.io");
  EXPECT_EQ(a.subjects[0].name, "system:authenticated");
  EXPECT_EQ(a.role_ref.name, "view");
  EXPECT_FALSE(a.raw.Value().contains("kind"));  // items come without kind, as the server sends them
  // The offset is taken into account: 10:00 at +01:00 is 09:00 UTC.
  EXPECT_EQ(list->items[1].metadata.deletion_timestamp, *ParseRFC3339("2025-03-01T09:00:00Z"));
  // The second item has no subjects field at all, which reads as an empty list and not as an
  // error.
  EXPECT_TRUE(list->items[1].subjects.empty());
  // Writing an item back names its kind again.
  EXPECT_EQ(Encode(a)["kind"], "ClusterRoleBinding");
  EXPECT_EQ(Encode(a)["apiVersion"], "rbac.authorization.k8s.io/v1");
}

TEST(ClientRequestsTest, DecodesTokenRequestAndReview) {
  FakeApiServer server;
  server.SetHandler([](const httplib::Request& req, httplib::Response& res) {
    // One handler serves both calls. "/token" occurs in the path of the token request but not in
    // that of the review.
    if (req.path.find("/token") != std::string::npos) {
      Reply(res, 201, nlohmann::json::parse(R"({"kind":"TokenRequest","apiVersion":"authentication.k8s.io/v1",
        "spec":{"audiences":["https://kubernetes.default.svc"],"expirationSeconds":3600},
        "status":{"token":"eyJ.abc.def","expirationTimestamp":"2025-03-02T09:30:00Z"}})"));
    } else {
      Reply(res, 201,
            nlohmann::json::parse(R"({"kind":"SubjectAccessReview","apiVersion":"authorization.k8s.io/v1",
        "spec":{"user":"u"},"status":{"allowed":false,"denied":true,"reason":"no","evaluationError":"partial"}})"));
    }
  });
  Client client = MustClient(ConfigFor(server));
  TokenRequest req;
  req.spec.expiration_seconds = 86400;
  auto token = client.CreateToken(Bg(), "a", "u", req);
  ASSERT_TRUE(token) << token.error().Message();
  EXPECT_EQ(token->status.token, "eyJ.abc.def");
  EXPECT_EQ(token->status.expiration_timestamp, *ParseRFC3339("2025-03-02T09:30:00Z"));
  // The test asked for 86400 seconds and the reply says 3600. The result holds the server's
  // figure, so callers should take the lifetime from the reply and not from their request.
  EXPECT_EQ(token->spec.expiration_seconds, 3600);

  auto review = client.CreateSubjectAccessReview(Bg(), SubjectAccessReview{});
  ASSERT_TRUE(review) << review.error().Message();
  EXPECT_FALSE(review->status.allowed);
  // Denied is kept apart from allowed because the two say different things: not allowed can mean
  // that no rule matched, while denied means that an authorizer refused.
  EXPECT_TRUE(review->status.denied);
  EXPECT_EQ(review->status.reason, "no");
  // An evaluation error comes along with a verdict and does not turn the call into a failure, so
  // it has to be looked at separately.
  EXPECT_EQ(review->status.evaluation_error, "partial");
}

TEST(ClientRequestsTest, ApiErrorsKeepTheServerMessage) {
  FakeApiServer server;
  Client client = MustClient(ConfigFor(server));
  server.AlwaysReply(404, StatusBody(404, "NotFound", "serviceaccounts \"alice\" not found"));
  auto missing = client.ServiceAccounts().Get(Bg(), "team-a", "alice");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(IsNotFound(missing.error()));
  EXPECT_EQ(missing.error().Message(), "serviceaccounts \"alice\" not found");

  // A 404 whose body is plain text, not a Status object. The client still reports it as not found,
  // by the HTTP code, and builds a message from the verb, the resource and the name, since the
  // text does not say what was missing.
  server.SetHandler([](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("404 page not found", "text/plain");
  });
  auto generic = client.ClusterRoles().Get(Bg(), "view");
  ASSERT_FALSE(generic);
  EXPECT_TRUE(IsNotFound(generic.error()));
  EXPECT_EQ(
      generic.error().Message(),
      "the server could not find the requested resource (get clusterroles.rbac.authorization.k8s.io view)");

  server.AlwaysReply(409, StatusBody(409, "AlreadyExists", "namespaces \"team-a\" already exists"));
  Namespace ns;
  ns.metadata.name = "team-a";
  auto exists = client.Namespaces().Create(Bg(), ns);
  ASSERT_FALSE(exists);
  EXPECT_TRUE(IsAlreadyExists(exists.error()));
  // Both errors use code 409, so the reason in the Status body has to decide. Taking this one for
  // a conflict could send a caller into retrying an update when the object merely exists already.
  EXPECT_FALSE(IsConflict(exists.error()));

  server.SetHandler([](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
    // The body breaks off after 13 bytes, so the parser fails at byte 14, counted from 1, where a
    // value should begin.
    res.set_content("{\"metadata\": ", "application/json");
  });
  auto garbled = client.Namespaces().Get(Bg(), "team-a");
  ASSERT_FALSE(garbled);
  EXPECT_EQ(garbled.error().Message(), "decode Namespace: invalid JSON at byte 14");

  // The JSON is well formed, but the label's value is a number. The error names the path of the
  // field, so this can be told apart from broken JSON.
  server.AlwaysReply(200, {{"metadata", {{"labels", {{"a", 1}}}}}});
  auto mistyped = client.Namespaces().Get(Bg(), "team-a");
  ASSERT_FALSE(mistyped);
  EXPECT_EQ(mistyped.error().Message(), "decode Namespace: metadata.labels: expected an object of strings");
}

TEST(ClientRequestsTest, WritesNeedANamespaceForNamespacedKinds) {
  FakeApiServer server;
  Client client = MustClient(ConfigFor(server));
  // The namespace is part of the request path for this kind, so without one there is no valid
  // address to send to. The client says so itself, and the server sees no request.
  ServiceAccount sa;
  sa.metadata.name = "alice";
  auto created = client.ServiceAccounts().Create(Bg(), sa);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().Message(), "ServiceAccount \"alice\" has no namespace");
  EXPECT_TRUE(server.Requests().empty());
}

// The hook runs before each request leaves, with what the server then
// receives (path and query), a failed request's included: a test can stop the
// server at that step.
TEST(ClientRequestsTest, BeforeRequestSeesEachRequestBeforeTheServerDoes) {
  FakeApiServer server;
  server.SetHandler([](const httplib::Request& req, httplib::Response& res) {
    // The delete is made to fail so that the test shows the hook running for a request that ends
    // in an error as well.
    if (req.method == "DELETE") {
      Reply(res, 404, StatusBody(404, "NotFound", "gone"));
      return;
    }
    Reply(res, 200, nlohmann::json{{"metadata", {{"name", "x"}}}});
  });
  std::vector<std::string> seen;
  std::vector<std::size_t> arrivedBefore;  // requests the server had when the hook ran
  ClientOptions options;
  options.before_request = [&](std::string_view method, std::string_view target) {
    // The views are copied into a string, as nothing promises that their text lives on after the
    // hook returns.
    seen.push_back(std::string(method) + " " + std::string(target));
    // Counts what had arrived when the hook ran. The three requests must give 0, 1 and 2; a hook
    // that ran after sending would give 1, 2 and 3.
    arrivedBefore.push_back(server.Requests().size());
  };
  Client client = MustClient(ConfigFor(server), options);
  ASSERT_TRUE(client.Namespaces().Get(Bg(), "team-a"));
  ASSERT_TRUE(client.RoleBindings().Create(Bg(), Binding(), {true}));
  // Delete returns an Error, which is true when set, so this expects the 404 and not success.
  EXPECT_TRUE(client.ServiceAccounts().Delete(Bg(), "team-a", "alice", {}));
  const std::vector<std::string> want = {
      "GET /api/v1/namespaces/team-a",
      "POST /apis/rbac.authorization.k8s.io/v1/namespaces/team-a/rolebindings?dryRun=All",
      "DELETE /api/v1/namespaces/team-a/serviceaccounts/alice"};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(arrivedBefore, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(server.Requests().size(), 3u);
}

}  // namespace
}  // namespace tessary::kube
