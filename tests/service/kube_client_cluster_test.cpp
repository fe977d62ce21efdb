// The Kubernetes client against the in-memory API server: the requests it
// sends and the errors it reports, as the standard client would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "connection_fixture.h"
#include "kube/client.h"
#include "kube/status_error.h"

namespace tessary::service::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs kube::Client on its own against the fixture's server, connected with the operator's
// kubeconfig. Calls that return an object give a result that tests true on success and otherwise
// holds an Error; Delete returns the Error itself, so there true means failure.
class KubeClientTest : public ConnectionTest {
 protected:
  void SetUp() override {
    // The base setup has to run first, since the server and the operator kubeconfig used below
    // come from it.
    ConnectionTest::SetUp();
    Create("namespaces", {{"metadata", {{"name", "team-a"}}}});
    auto service = ConnectTo(operatorKubeconfig_);
    ASSERT_TRUE(service) << service.error().Message();
    // Builds a client of its own from the connection, because the local service variable ends with
    // this function. The request log is cleared afterwards, so the tests count only the calls they
    // make themselves.
    client_ = std::make_unique<kube::Client>(service->client);
    server_->ClearRequests();
  }

  // Fills in just the namespace, name and labels. UID, resource version and creation time are left
  // for the server to assign, and the tests read them from what Create or Get returns.
  static kube::ServiceAccount Account(const std::string& ns, const std::string& name,
                                      std::map<std::string, std::string> labels = {}) {
    kube::ServiceAccount sa;
    sa.metadata.namespace_name = ns;
    sa.metadata.name = name;
    sa.metadata.labels = std::move(labels);
    return sa;
  }

  // The HTTP status of the API error in `err`'s chain; 0 when there is none.
  static int Code(const Error& err) {
    // Looks through the chain of wrapped errors, so it also finds the status when context was
    // added around it. Zero cannot be mistaken for a real HTTP status.
    const auto* status = err.As<kube::StatusError>();
    return status == nullptr ? 0 : status->status().code;
  }

  std::unique_ptr<kube::Client> client_;
};

TEST_F(KubeClientTest, GetAndNotFound) {
  auto created = client_->ServiceAccounts().Create(ctx_, Account("team-a", "alice"));
  ASSERT_TRUE(created) << created.error().Message();

  auto got = client_->ServiceAccounts().Get(ctx_, "team-a", "alice");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->metadata.uid, created->metadata.uid);
  EXPECT_FALSE(got->metadata.resource_version.empty());
  // Besides the typed fields, the object keeps the JSON it was read from.
  // UpdateKeepsUnmodelledFieldsAndDetectsConflicts depends on such fields surviving an update.
  EXPECT_EQ(got->raw.Value()["metadata"]["name"], "alice");
  EXPECT_TRUE(got->metadata.creation_timestamp.has_value());

  struct Case {
    std::string name;
    Error err;
    std::string want;
  };
  // The lookups run while this table is being built, before the loop starts. Messages name the
  // plural resource, followed by its API group unless it is in the core group: "serviceaccounts"
  // but "roles.rbac.authorization.k8s.io".
  const Case cases[] = {
      {"service account", client_->ServiceAccounts().Get(ctx_, "team-a", "bob").error(),
       "serviceaccounts \"bob\" not found"},
      {"namespace", client_->Namespaces().Get(ctx_, "team-z").error(), "namespaces \"team-z\" not found"},
      {"role", client_->Roles().Get(ctx_, "team-a", "reader").error(),
       "roles.rbac.authorization.k8s.io \"reader\" not found"},
      {"clusterrole", client_->ClusterRoles().Get(ctx_, "view").error(),
       "clusterroles.rbac.authorization.k8s.io \"view\" not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.err.Message(), c.want);
    EXPECT_TRUE(IsNotFound(c.err));
    EXPECT_EQ(Code(c.err), 404);
  }
}

// Four accounts separate the two filters. In team-a, zed and alice carry the label and bob does
// not; carol carries it but lives in default. The first list must therefore give two names and the
// second, across namespaces, three.
TEST_F(KubeClientTest, ListWithLabelSelector) {
  const std::map<std::string, std::string> managed = {{"app.kubernetes.io/managed-by", "tessary"}};
  for (const char* name : {"zed", "alice"}) {
    ASSERT_TRUE(client_->ServiceAccounts().Create(ctx_, Account("team-a", name, managed)));
  }
  ASSERT_TRUE(client_->ServiceAccounts().Create(ctx_, Account("team-a", "bob")));
  ASSERT_TRUE(client_->ServiceAccounts().Create(ctx_, Account("default", "carol", managed)));

  auto list = client_->ServiceAccounts().List(
      ctx_, "team-a", kube::ListOptions{.label_selector = "app.kubernetes.io/managed-by=tessary"});
  ASSERT_TRUE(list) << list.error().Message();
  std::vector<std::string> names;
  for (const auto& sa : list->items) {
    names.push_back(sa.metadata.name);
    EXPECT_EQ(sa.metadata.namespace_name, "team-a");
    EXPECT_EQ(sa.metadata.labels.at("app.kubernetes.io/managed-by"), "tessary");
  }
  // Sorted before comparing, so the test does not depend on the order in which the server lists
  // the accounts.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"alice", "zed"}));
  EXPECT_FALSE(list->resource_version.empty());

  // An empty namespace lists across all of them.
  auto everywhere = client_->ServiceAccounts().List(
      ctx_, "", kube::ListOptions{.label_selector = "app.kubernetes.io/managed-by=tessary"});
  ASSERT_TRUE(everywhere) << everywhere.error().Message();
  EXPECT_EQ(everywhere->items.size(), 3u);
  // A list over all namespaces uses a path without a namespace segment. The earlier list for
  // team-a went to a different path and is not counted here.
  EXPECT_EQ(server_->CountRequests("GET", "/api/v1/serviceaccounts"), 1u);
}

TEST_F(KubeClientTest, CreateDryRunStoresNothing) {
  auto dry = client_->ServiceAccounts().Create(ctx_, Account("team-a", "alice"), {.dry_run_all = true});
  ASSERT_TRUE(dry) << dry.error().Message();
  EXPECT_EQ(dry->metadata.name, "alice");
  // The reply looks like that of a real create, so only asking the server directly shows that
  // nothing was stored.
  EXPECT_FALSE(server_->Get("serviceaccounts", "team-a", "alice"));
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].query, "dryRun=All");

  // The dry run still meets the server's checks.
  auto bad = client_->ServiceAccounts().Create(ctx_, Account("team-a", "Alice"), {.dry_run_all = true});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(IsInvalid(bad.error()));
  EXPECT_EQ(Code(bad.error()), 422);

  // The real create succeeds under the name used in the dry run, which again shows that the dry
  // run did not take it. The second create then meets an existing object and gets 409.
  ASSERT_TRUE(client_->ServiceAccounts().Create(ctx_, Account("team-a", "alice")));
  auto again = client_->ServiceAccounts().Create(ctx_, Account("team-a", "alice"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(), "serviceaccounts \"alice\" already exists");
  EXPECT_TRUE(IsAlreadyExists(again.error()));
  EXPECT_EQ(Code(again.error()), 409);
}

TEST_F(KubeClientTest, UpdateKeepsUnmodelledFieldsAndDetectsConflicts) {
  // The account is created from raw JSON so that it can hold imagePullSecrets, a field the update
  // must carry along without the client changing it.
  Create("serviceaccounts", {{"metadata", {{"name", "alice"}, {"namespace", "team-a"}}},
                             {"imagePullSecrets", {{{"name", "registry"}}}}});
  auto sa = client_->ServiceAccounts().Get(ctx_, "team-a", "alice");
  ASSERT_TRUE(sa) << sa.error().Message();
  // Copied before the change, so it keeps the resource version of the first read. Once the update
  // below has gone through, that version is out of date.
  const kube::ServiceAccount stale = *sa;

  sa->metadata.annotations["note"] = "first";
  auto updated = client_->ServiceAccounts().Update(ctx_, *sa);
  ASSERT_TRUE(updated) << updated.error().Message();
  EXPECT_NE(updated->metadata.resource_version, stale.metadata.resource_version);
  auto stored = server_->Get("serviceaccounts", "team-a", "alice");
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["metadata"]["annotations"]["note"], "first");
  // An update replaces the whole object. If the client sent only the fields it knows, this entry
  // would be lost on the server.
  EXPECT_EQ((*stored)["imagePullSecrets"][0]["name"], "registry");

  // The server compares the resource version that was sent with the stored one and refuses the
  // older copy, so the annotation written in between is not overwritten.
  auto conflict = client_->ServiceAccounts().Update(ctx_, stale);
  ASSERT_FALSE(conflict);
  EXPECT_EQ(
      conflict.error().Message(),
      "Operation cannot be fulfilled on serviceaccounts \"alice\": the object has been modified; please "
      "apply your changes to the latest version and try again");
  EXPECT_TRUE(IsConflict(conflict.error()));

  // Makes the server report one conflict even though the object sent is current. The same object
  // is then sent again and accepted, which is how a caller that retries would see it.
  ASSERT_FALSE(server_->InjectConflicts("serviceaccounts", "team-a", "alice", 1));
  auto injected = client_->ServiceAccounts().Update(ctx_, *updated);
  ASSERT_FALSE(injected);
  EXPECT_TRUE(IsConflict(injected.error()));
  EXPECT_TRUE(client_->ServiceAccounts().Update(ctx_, *updated));
}

TEST_F(KubeClientTest, DeleteWithUIDPrecondition) {
  auto sa = client_->ServiceAccounts().Create(ctx_, Account("team-a", "alice"));
  ASSERT_TRUE(sa) << sa.error().Message();

  // A UID precondition ties the delete to one particular object, not just to its name. If the
  // account had been deleted and made again under the same name, the old UID would no longer match
  // and the new account would stay.
  Error wrong = client_->ServiceAccounts().Delete(
      ctx_, "team-a", "alice", {.preconditions = {.uid = "00000000-0000-0000-0000-000000000000"}});
  ASSERT_TRUE(wrong);
  // A failed precondition counts as a conflict with status 409, the same class as an outdated
  // update, and not as not-found. Code that handles conflicts by retrying will therefore see this
  // case too.
  EXPECT_TRUE(IsConflict(wrong));
  EXPECT_EQ(Code(wrong), 409);
  EXPECT_THAT(
      wrong.Message(),
      StartsWith("Operation cannot be fulfilled on ServiceAccount \"alice\": the UID in the precondition "));
  EXPECT_TRUE(server_->Get("serviceaccounts", "team-a", "alice"));

  EXPECT_FALSE(client_->ServiceAccounts().Delete(ctx_, "team-a", "alice",
                                                 {.preconditions = {.uid = sa->metadata.uid}}));
  EXPECT_FALSE(server_->Get("serviceaccounts", "team-a", "alice"));

  // Sent without a precondition, so the error can only come from the object being gone after the
  // delete before it.
  Error gone = client_->ServiceAccounts().Delete(ctx_, "team-a", "alice");
  EXPECT_EQ(gone.Message(), "serviceaccounts \"alice\" not found");
  EXPECT_TRUE(IsNotFound(gone));
}

TEST_F(KubeClientTest, RBACKindsRoundTrip) {
  kube::Role role;
  role.metadata = {.name = "reader", .namespace_name = "team-a"};
  // The empty string in api_groups is the core API group, to which pods belong; it does not mean
  // that the group was left out.
  role.rules = {{.verbs = {"get", "list"}, .api_groups = {""}, .resources = {"pods"}}};
  ASSERT_TRUE(client_->Roles().Create(ctx_, role));

  kube::RoleBinding binding;
  binding.metadata = {.name = "alice-reader", .namespace_name = "team-a", .labels = {{"grant", "yes"}}};
  // The subject names an account that this test does not create. The server stores a binding
  // without checking that its subjects exist, and the same holds for the role "view" below, which
  // GetAndNotFound shows to be absent after the same setup.
  binding.subjects = {{.kind = "ServiceAccount", .name = "alice", .namespace_name = "team-a"}};
  binding.role_ref = {.api_group = "rbac.authorization.k8s.io", .kind = "Role", .name = "reader"};
  ASSERT_TRUE(client_->RoleBindings().Create(ctx_, binding));

  kube::ClusterRoleBinding cluster;
  cluster.metadata = {.name = "alice-view", .labels = {{"grant", "yes"}}};
  // A ClusterRoleBinding has no namespace of its own, but a ServiceAccount subject still needs
  // one, so the subject list can be taken over unchanged.
  cluster.subjects = binding.subjects;
  cluster.role_ref = {.api_group = "rbac.authorization.k8s.io", .kind = "ClusterRole", .name = "view"};
  ASSERT_TRUE(client_->ClusterRoleBindings().Create(ctx_, cluster));

  auto roles = client_->Roles().List(ctx_, "team-a");
  ASSERT_TRUE(roles) << roles.error().Message();
  // ASSERT on the size guards the indexing that follows; with an empty list the next lines would
  // read past its end.
  ASSERT_EQ(roles->items.size(), 1u);
  ASSERT_EQ(roles->items[0].rules.size(), 1u);
  // The parentheses keep the comma inside the braces from being taken as a separator between macro
  // arguments.
  EXPECT_EQ(roles->items[0].rules[0].verbs, (std::vector<std::string>{"get", "list"}));
  EXPECT_EQ(roles->items[0].rules[0].resources, std::vector<std::string>{"pods"});

  auto bindings = client_->RoleBindings().List(ctx_, "team-a", {.label_selector = "grant=yes"});
  ASSERT_TRUE(bindings) << bindings.error().Message();
  ASSERT_EQ(bindings->items.size(), 1u);
  EXPECT_EQ(bindings->items[0].role_ref.name, "reader");
  ASSERT_EQ(bindings->items[0].subjects.size(), 1u);
  EXPECT_EQ(bindings->items[0].subjects[0].namespace_name, "team-a");

  auto clusterBindings = client_->ClusterRoleBindings().List(ctx_, {.label_selector = "grant=yes"});
  ASSERT_TRUE(clusterBindings) << clusterBindings.error().Message();
  ASSERT_EQ(clusterBindings->items.size(), 1u);
  EXPECT_EQ(clusterBindings->items[0].role_ref.kind, "ClusterRole");

  // An Error that tests false means success, so both deletes must go through. The
  // ClusterRoleBinding is addressed by name alone, the RoleBinding by namespace and name.
  EXPECT_FALSE(client_->ClusterRoleBindings().Delete(ctx_, "alice-view"));
  EXPECT_FALSE(client_->RoleBindings().Delete(ctx_, "team-a", "alice-reader"));
}

TEST_F(KubeClientTest, TokenRequest) {
  ASSERT_TRUE(client_->ServiceAccounts().Create(ctx_, Account("team-a", "alice")));
  kube::TokenRequest request;
  request.spec.expiration_seconds = 3600;
  auto token = client_->CreateToken(ctx_, "team-a", "alice", request);
  ASSERT_TRUE(token) << token.error().Message();
  EXPECT_FALSE(token->status.token.empty());
  ASSERT_TRUE(token->status.expiration_timestamp.has_value());
  // The server's own clock is used, and it is read after the token was made. The remaining time
  // can thus be slightly less than the 3600 seconds requested but not more, which explains the
  // range from 59 to 60 minutes.
  const auto lifetime = *token->status.expiration_timestamp - server_->Now();
  EXPECT_GT(lifetime, std::chrono::minutes(59));
  EXPECT_LE(lifetime, std::chrono::minutes(60));
  EXPECT_EQ(server_->CountRequests("POST", "/api/v1/namespaces/team-a/serviceaccounts/alice/token"), 1u);

  // The minted token works as that ServiceAccount.
  const std::string path = dir_.Write("alice.kubeconfig", server_->KubeconfigForToken(token->status.token));
  auto alice = ConnectTo(path);
  ASSERT_TRUE(alice) << alice.error().Message();
  // Alice has no grants, so the list must be refused. The user named in the message shows that the
  // server recognised the token as hers; a bad token would have failed before any permission
  // check.
  auto denied = alice->client.Namespaces().List(ctx_);
  ASSERT_FALSE(denied);
  EXPECT_THAT(denied.error().Message(),
              StartsWith("namespaces is forbidden: User \"system:serviceaccount:team-a:alice\" cannot list"));
  EXPECT_TRUE(IsForbidden(denied.error()));

  kube::TokenRequest shortLived;
  // Ten minutes are 600 seconds, so 599 is the longest request that is still too short. The limit
  // is enforced by the server, and the client passes its error on.
  shortLived.spec.expiration_seconds = 599;
  auto tooShort = client_->CreateToken(ctx_, "team-a", "alice", shortLived);
  ASSERT_FALSE(tooShort);
  EXPECT_TRUE(IsInvalid(tooShort.error()));
  EXPECT_EQ(Code(tooShort.error()), 422);
  EXPECT_THAT(tooShort.error().Message(), HasSubstr("may not specify a duration less than 10 minutes"));

  // Uses the valid request from above, so the missing account is the only possible reason for the
  // failure.
  auto missing = client_->CreateToken(ctx_, "team-a", "ghost", request);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "serviceaccounts \"ghost\" not found");
}

TEST_F(KubeClientTest, SubjectAccessReview) {
  // The ClusterRole permits only "get" on pods, and it is bound by a RoleBinding, which limits it
  // to team-a. The three cases follow from that: the right verb in the right namespace, a wrong
  // verb, and the right verb in a namespace the binding does not reach.
  Create("clusterroles", {{"metadata", {{"name", "pod-reader"}}},
                          {"rules", {{{"verbs", {"get"}}, {"apiGroups", {""}}, {"resources", {"pods"}}}}}});
  Create("rolebindings",
         {{"metadata", {{"name", "alice-pods"}, {"namespace", "team-a"}}},
          {"subjects", {{{"kind", "ServiceAccount"}, {"name", "alice"}, {"namespace", "team-a"}}}},
          {"roleRef",
           {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "ClusterRole"}, {"name", "pod-reader"}}}});

  struct Case {
    std::string ns;
    std::string verb;
    bool allowed;
  };
  const Case cases[] = {{"team-a", "get", true}, {"team-a", "delete", false}, {"default", "get", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ns + " " + c.verb);
    kube::SubjectAccessReview review;
    review.spec.user = "system:serviceaccount:team-a:alice";
    // The review is answered for exactly the user and groups given here; the server does not look
    // up the groups that a service account belongs to. They are listed so that grants made to
    // those groups would count as well.
    review.spec.groups = {"system:serviceaccounts", "system:serviceaccounts:team-a", "system:authenticated"};
    review.spec.resource_attributes =
        kube::ResourceAttributes{.namespace_name = c.ns, .verb = c.verb, .version = "v1", .resource = "pods"};
    auto answer = client_->CreateSubjectAccessReview(ctx_, review);
    ASSERT_TRUE(answer) << answer.error().Message();
    // A denial is an ordinary answer with allowed set to false, not an error. That is why the call
    // itself must succeed in all three cases.
    EXPECT_EQ(answer->status.allowed, c.allowed);
  }
  EXPECT_EQ(server_->CountRequests("POST", "/apis/authorization.k8s.io/v1/subjectaccessreviews"), 3u);
}

TEST_F(KubeClientTest, DiscoveryAndRawGet) {
  // Lists and error come back side by side in one value, so a caller has to check the error
  // separately before relying on the lists being complete.
  const kube::PreferredResources preferred = client_->ServerPreferredResources(ctx_);
  ASSERT_FALSE(preferred.error) << preferred.error.Message();
  // Returns a pointer into preferred.lists, or null when the group version or the name is not
  // there. The pointers stay valid because preferred is const and lives until the end of the test.
  const auto find = [&](const std::string& groupVersion,
                        const std::string& name) -> const kube::APIResource* {
    for (const auto& list : preferred.lists) {
      if (list.group_version != groupVersion) {
        continue;
      }
      for (const auto& r : list.resources) {
        if (r.name == name) {
          return &r;
        }
      }
    }
    return nullptr;
  };
  const kube::APIResource* namespaces = find("v1", "namespaces");
  // Stops the test on null, since the next line reads through the pointer.
  ASSERT_NE(namespaces, nullptr);
  EXPECT_FALSE(namespaces->namespaced);
  const kube::APIResource* roles = find("rbac.authorization.k8s.io/v1", "roles");
  ASSERT_NE(roles, nullptr);
  EXPECT_TRUE(roles->namespaced);
  EXPECT_EQ(find("v1", "serviceaccounts/token"), nullptr);  // subresources left out

  // Returns the body as text without turning it into a typed object, so the caller parses it.
  // Errors are still decoded: the missing namespace below gives the same message as the typed Get.
  auto body = client_->RawGet(ctx_, "/api/v1/namespaces/team-a", "application/json");
  ASSERT_TRUE(body) << body.error().Message();
  EXPECT_EQ(nlohmann::json::parse(*body)["metadata"]["name"], "team-a");

  auto missing = client_->RawGet(ctx_, "/api/v1/namespaces/team-z", "application/json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "namespaces \"team-z\" not found");
}

}  // namespace
}  // namespace tessary::service::testing
