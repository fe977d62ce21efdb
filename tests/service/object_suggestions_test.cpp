/*
 * Checks the suggestions offered while an operation is being filled in: API groups, resources of a
 * group, and names of existing objects. Groups and resources come from API discovery; a name
 * lookup also uses discovery to find the resource's version and scope, then sends a list request.
 * The first tests cover the path and decoding helpers alone, and the fixture tests run the whole
 * lookup against a fake cluster, with faults injected to show what survives a failure. The last
 * test uses a hand-written server to pin the exact request.
 */
#include "service/check/object_suggestions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account_fixture.h"
#include "kube/fake_api_server.h"
#include "service/check/operation.h"

namespace tessary::service {
namespace {

using testing::json;
using Names = std::vector<std::string>;

TEST(ObjectSuggestionsPartsTest, GroupAndListPath) {
  // The group is the text before the slash; a bare version such as "v1" has no slash and belongs
  // to the core group, written as an empty string.
  EXPECT_EQ(internal::GroupOf("v1"), "");
  EXPECT_EQ(internal::GroupOf("apps/v1"), "apps");
  EXPECT_EQ(internal::GroupOf("rbac.authorization.k8s.io/v1"), "rbac.authorization.k8s.io");

  // A version without a slash goes under /api and one with a group under /apis. The namespace
  // segment is added only when the flag says the resource is namespaced.
  EXPECT_EQ(internal::ResourceListPath("v1", false, "", "namespaces"), "/api/v1/namespaces");
  EXPECT_EQ(internal::ResourceListPath("v1", true, "web", "pods"), "/api/v1/namespaces/web/pods");
  EXPECT_EQ(internal::ResourceListPath("apps/v1", true, "web", "deployments"),
            "/apis/apps/v1/namespaces/web/deployments");
  // A cluster-scoped resource ignores a namespace the form still holds.
  EXPECT_EQ(internal::ResourceListPath("rbac.authorization.k8s.io/v1", false, "web", "clusterroles"),
            "/apis/rbac.authorization.k8s.io/v1/clusterroles");
}

TEST(ObjectSuggestionsPartsTest, ListedNames) {
  struct Case {
    const char* name;
    std::string body;
    Names want;
    std::string wantErr;
  };
  // Names come back in the order of the body, b before a in the first row, so sorting is left to
  // the caller. A missing items member means an empty list, but a wrong type anywhere on the way
  // to a name is an error.
  const Case cases[] = {
      {"metadata list",
       R"({"kind":"PartialObjectMetadataList","items":[{"metadata":{"name":"b"}},{"metadata":{"name":"a"}}]})",
       {"b", "a"},
       ""},
      {"full list", R"({"kind":"PodList","items":[{"metadata":{"name":"api"},"spec":{}}]})", {"api"}, ""},
      {"no items", R"({"kind":"PodList","metadata":{}})", {}, ""},
      {"not JSON", "<html>", {}, "decode resource list: invalid JSON at byte 1"},
      {"not an object", "[]", {}, "decode resource list: expected a JSON object"},
      {"items of the wrong type",
       R"({"items":{"a":1}})",
       {},
       "decode resource list: items: expected an array"},
      {"name of the wrong type", R"({"items":[{"metadata":{"name":7}}]})", {}, "decode resource list: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = internal::ListedNames(c.body);
    if (c.wantErr.empty()) {
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got);
      // rfind with position 0 is a prefix test. It is needed for the last row, which fixes only
      // the start of the message.
      EXPECT_EQ(got.error().Message().rfind(c.wantErr, 0), 0u) << got.error().Message();
    }
  }
}

class ObjectSuggestionsTest : public testing::AccountClusterTest {
 protected:
  // The output starts with "stale" so that a lookup which forgets to clear it shows up, also when
  // it fails. Without an err argument the lookup must succeed; with one, the error is handed to
  // the caller and the names are still returned.
  Names Suggest(std::string_view key, const Operation& op, Error* err = nullptr) {
    Names out = {"stale"};
    Error e = service_->ObjectSuggestions(ctx_, key, op, out);
    if (err != nullptr) {
      *err = e;
    } else {
      EXPECT_FALSE(e) << e.Message();
    }
    return out;
  }

  // The namespace is requested on each call, although ResourceNames uses "web" twice, so Namespace
  // has to accept one that already exists.
  void Deployment(const std::string& ns, const std::string& name) {
    Namespace(ns);
    MustCreate("deployments", {{"metadata", {{"name", name}, {"namespace", ns}}}});
  }
};

TEST_F(ObjectSuggestionsTest, GroupsAndResources) {
  // Ascending order, with the core group first because it is the empty string.
  const Names groups = {"", "apps", "authentication.k8s.io", "authorization.k8s.io",
                        "rbac.authorization.k8s.io"};
  // The braces in these calls fill Operation in the order namespace, group, resource, verb, name.
  EXPECT_EQ(Suggest(kSuggestAPIGroup, {}), groups);
  // Subresources are not offered; the verb and name of the form do not matter.
  EXPECT_EQ(Suggest(kSuggestResource, {"web", "", "", "get", "x"}),
            (Names{"configmaps", "namespaces", "pods", "secrets", "serviceaccounts"}));
  // The group decides what is offered; a half-typed resource such as "dep" does not get in the
  // way.
  EXPECT_EQ(Suggest(kSuggestResource, {"", "apps", "dep", "", ""}), Names{"deployments"});
  // An unknown group, like the unknown field key below, gives an empty list without an error,
  // which Suggest checks because no err is passed.
  EXPECT_EQ(Suggest(kSuggestResource, {"", "example.com", "", "", ""}), Names{});
  EXPECT_EQ(Suggest("no-such-field", {"", "", "pods", "", ""}), Names{});
}

TEST_F(ObjectSuggestionsTest, ResourceNames) {
  // Created in descending order so that the sorted result differs from creation order. The one in
  // "default" must not appear when "web" is listed.
  Deployment("web", "worker");
  Deployment("web", "api");
  Deployment("default", "elsewhere");
  Namespace("team-a");

  // Drops the requests made by the setup, so the count below covers this lookup alone.
  server_->ClearRequests();
  // The part after the slash is cut off before listing: "deployments/scale" offers the names of
  // deployments.
  EXPECT_EQ(Suggest(kSuggestResourceName, {"web", "apps", "deployments/scale", "patch", ""}),
            (Names{"api", "worker"}));
  EXPECT_EQ(server_->CountRequests("GET", "/apis/apps/v1/namespaces/web/deployments"), 1u);

  // A cluster-scoped resource lists every name, whatever namespace the form holds.
  Names namespaces;
  // The expected names are read from the server, so the test does not depend on which namespaces
  // the fixture creates for itself.
  const auto listed = server_->List("namespaces");
  ASSERT_TRUE(listed);
  for (const json& ns : *listed) {
    namespaces.push_back(ns["metadata"]["name"]);
  }
  EXPECT_EQ(Suggest(kSuggestResourceName, {"web", "", "namespaces", "", ""}), namespaces);
  EXPECT_EQ(Suggest(kSuggestResourceName, {"", "", "namespaces", "", ""}), namespaces);

  // The namespace exists but holds no pods, which is an empty result and not an error.
  EXPECT_EQ(Suggest(kSuggestResourceName, {"team-a", "", "pods/log", "get", ""}), Names{});
}

TEST_F(ObjectSuggestionsTest, ResourceNameRefusals) {
  struct Case {
    const char* name;
    Operation op;
    std::string want;
  };
  // "deployments" is known in the apps group, yet asking for it in the core group is refused, so
  // group and resource have to match together. The first row can only be refused once discovery
  // has shown that deployments are namespaced.
  const Case cases[] = {
      {"namespaced without namespace",
       {"", "apps", "deployments", "", ""},
       "select a target namespace to list resource names"},
      {"unknown resource",
       {"web", "", "widgets", "", ""},
       "resource discovery unavailable; enter a name manually"},
      {"resource of another group",
       {"web", "", "deployments", "", ""},
       "resource discovery unavailable; enter a name manually"},
      {"empty resource", {"web", "", "", "", ""}, "resource discovery unavailable; enter a name manually"},
  };
  // From here on the log covers only refused lookups, which is what the zero counts at the end
  // rely on.
  server_->ClearRequests();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Error err;
    EXPECT_EQ(Suggest(kSuggestResourceName, c.op, &err), Names{});
    EXPECT_EQ(err.Message(), c.want);
  }
  // A namespace that is no name never reaches the request path.
  Error err;
  EXPECT_EQ(Suggest(kSuggestResourceName,
                    {"../../api/v1/namespaces/kube-system/secrets?x=", "apps", "deployments", "", ""}, &err),
            Names{});
  // Only a part of the message is compared, because it begins with the rejected text in quotes.
  EXPECT_THAT(err.Message(), ::testing::HasSubstr("must be a DNS-1123 label"));
  // Zero list requests for these resources shows that each refusal is decided before a list is
  // sent.
  EXPECT_EQ(server_->CountRequests("GET", "*/deployments"), 0u);
  EXPECT_EQ(server_->CountRequests("GET", "*/widgets"), 0u);
  EXPECT_EQ(server_->CountRequests("GET", "*/secrets"), 0u);
}

TEST_F(ObjectSuggestionsTest, NameLookupErrorsAreReturned) {
  Namespace("web");
  // The server's refusal must come through as a typed error, so that IsForbidden still recognises
  // it.
  server_->AddFault({"GET", "/api/v1/namespaces/web/secrets", 403, "", {}, false, 1});
  Error err;
  EXPECT_EQ(Suggest(kSuggestResourceName, {"web", "", "secrets", "", ""}, &err), Names{});
  EXPECT_TRUE(IsForbidden(err)) << err.Message();

  // A reply with status 200 can still fail: its items member is a string, so the decoding error is
  // returned with an empty list.
  server_->AddFault({"GET", "/api/v1/namespaces/web/secrets", 200, "{\"items\":\"x\"}", {}, false, 1});
  EXPECT_EQ(Suggest(kSuggestResourceName, {"web", "", "secrets", "", ""}, &err), Names{});
  EXPECT_EQ(err.Message(), "decode resource list: items: expected an array");
}

TEST_F(ObjectSuggestionsTest, PartialDiscoveryKeepsWhatWasFound) {
  // Only the apps/v1 resource list fails. The other groups are still offered, and the error that
  // comes with them names the version that is absent.
  server_->AddFault({"GET", "/apis/apps/v1", 503});
  Error err;
  EXPECT_EQ(Suggest(kSuggestAPIGroup, {}, &err),
            (Names{"", "authentication.k8s.io", "authorization.k8s.io", "rbac.authorization.k8s.io"}));
  EXPECT_NE(err.Message().find("apps/v1"), std::string::npos) << err.Message();
  EXPECT_EQ(Suggest(kSuggestResource, {"", "", "", "", ""}, &err),
            (Names{"configmaps", "namespaces", "pods", "secrets", "serviceaccounts"}));
  // The core resources are complete, yet the discovery error is still returned, so callers must
  // not treat an error as meaning that there are no names.
  EXPECT_TRUE(err);
  // Names can still be looked up through a group that was discovered.
  EXPECT_EQ(
      Suggest(kSuggestResourceName, {"", "rbac.authorization.k8s.io", "clusterroles", "", ""}, &err).size(),
      server_->List("clusterroles")->size());
  // A successful name lookup also carries the discovery error along with its full list.
  EXPECT_TRUE(err);
  // The apps group could not be read, so deployments cannot be resolved; here the general message
  // takes the place of the discovery error.
  EXPECT_EQ(Suggest(kSuggestResourceName, {"web", "apps", "deployments", "", ""}, &err), Names{});
  EXPECT_EQ(err.Message(), "resource discovery unavailable; enter a name manually");
}

TEST_F(ObjectSuggestionsTest, FailedDiscoveryStillOffersTheCoreGroup) {
  // With the group list itself unavailable, no named group is known and only the empty core group
  // remains.
  server_->AddFault({"GET", "/apis", 503});
  Error err;
  EXPECT_EQ(Suggest(kSuggestAPIGroup, {}, &err), Names{""});
  EXPECT_TRUE(err);
  // The core group is offered as a choice, but its resources are not listed when discovery fails
  // this way.
  EXPECT_EQ(Suggest(kSuggestResource, {}, &err), Names{});
  EXPECT_TRUE(err);
}

// The name lookup asks for object metadata only.
TEST(ObjectSuggestionsWireTest, MetadataOnlyListRequest) {
  kube::testing::FakeApiServer fake(kube::testing::FakeApiServer::Tls::kNone);
  // Answers the three discovery requests and one list path, and 404 for anything else, so a lookup
  // that builds a wrong path cannot succeed.
  fake.SetHandler([](const httplib::Request& req, httplib::Response& res) {
    using kube::testing::Reply;
    if (req.path == "/api") {
      Reply(res, 200, {{"kind", "APIVersions"}, {"versions", {"v1"}}});
    } else if (req.path == "/apis") {
      Reply(res, 200, {{"kind", "APIGroupList"}, {"groups", json::array()}});
    } else if (req.path == "/api/v1") {
      // Only "pods" is announced, not "pods/log", so the lookup below works only if it resolves
      // the parent resource.
      Reply(res, 200,
            {{"kind", "APIResourceList"},
             {"groupVersion", "v1"},
             {"resources", {{{"name", "pods"}, {"namespaced", true}, {"kind", "Pod"}}}}});
    } else if (req.path == "/api/v1/namespaces/web/pods") {
      Reply(res, 200,
            {{"kind", "PartialObjectMetadataList"},
             {"apiVersion", "meta.k8s.io/v1"},
             {"items", {{{"metadata", {{"name", "web-1"}}}}, {{"metadata", {{"name", "web-0"}}}}}}});
    } else {
      Reply(res, 404, kube::testing::StatusBody(404, "NotFound", "not here"));
    }
  });
  kube::RestConfig config;
  config.host = fake.Url();
  auto client = kube::Client::New(config);
  ASSERT_TRUE(client) << client.error().Message();
  const Service service{*client, fake.Url(), "", "fake", "fake", std::nullopt};

  Names out;
  Error err = service.ObjectSuggestions(Context::Background(), kSuggestResourceName,
                                        {"web", "", "pods/log", "get", ""}, out);
  ASSERT_FALSE(err) << err.Message();
  // The server sent web-1 first, so this order shows that ObjectSuggestions sorts what it decoded.
  EXPECT_EQ(out, (Names{"web-0", "web-1"}));
  // Discovery has to finish before the list path is known, so the last recorded request is the
  // list.
  const kube::testing::RecordedRequest last = fake.LastRequest();
  EXPECT_EQ(last.method, "GET");
  EXPECT_EQ(last.target, "/api/v1/namespaces/web/pods");
  // The metadata-only form is named first and plain JSON second, which lets a server that cannot
  // produce the former send full objects. The decoder accepts both shapes, as the ListedNames
  // cases show.
  EXPECT_EQ(last.Header("Accept"),
            "application/json;as=PartialObjectMetadataList;g=meta.k8s.io;v=v1,application/json");
}

}  // namespace
}  // namespace tessary::service
