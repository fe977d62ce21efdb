/*
 * Checks over HTTP what the cluster says about its own API and how it answers different Accept
 * headers. The first test walks from the root documents to the groups and their resources. The
 * others ask for aggregated discovery, metadata-only lists and tables, and check whether the
 * server grants the form, falls back to plain JSON or refuses.
 */
#include "cluster_fixture.h"

namespace tessary::testcluster {
namespace {

using nlohmann::json;

class DiscoveryTest : public ClusterTest {};

// Looks for the exact name, so a subresource needs its full "parent/sub" form. A missing entry
// gives null, and a check on one of its fields then fails the test.
json Resource(const json& list, const std::string& name) {
  for (const auto& r : list["resources"]) {
    if (r["name"] == name) {
      return r;
    }
  }
  return nullptr;
}

TEST_F(DiscoveryTest, LegacyDocumentsDescribeTheServedResources) {
  const Reply api = admin_->Get("/api");
  // Fatal, because the lines below index a const json, which is not allowed for a key it lacks.
  ASSERT_EQ(api.status, 200);
  EXPECT_EQ(api.body["kind"], "APIVersions");
  EXPECT_EQ(api.body["versions"], json::array({"v1"}));

  const Reply groups = admin_->Get("/apis");
  ASSERT_EQ(groups.status, 200);
  EXPECT_EQ(groups.body["kind"], "APIGroupList");
  std::vector<std::string> names;
  for (const auto& g : groups.body["groups"]) {
    names.push_back(g["name"]);
    EXPECT_EQ(g["preferredVersion"]["version"], "v1");
  }
  // Compares order as well as content, so a newly served group has to be added in its place. The
  // core group is absent because it is served under /api.
  EXPECT_EQ(names, (std::vector<std::string>{"apps", "authentication.k8s.io", "authorization.k8s.io",
                                             "rbac.authorization.k8s.io"}));

  const Reply core = admin_->Get("/api/v1");
  ASSERT_EQ(core.status, 200);
  EXPECT_EQ(core.body["kind"], "APIResourceList");
  EXPECT_EQ(core.body["groupVersion"], "v1");
  const json sa = Resource(core.body, "serviceaccounts");
  EXPECT_EQ(sa["kind"], "ServiceAccount");
  EXPECT_EQ(sa["namespaced"], true);
  EXPECT_EQ(sa["shortNames"], json::array({"sa"}));
  // Looks for one verb only, so the rest of the list may change; the subresource checks below
  // compare whole lists.
  EXPECT_NE(std::find(sa["verbs"].begin(), sa["verbs"].end(), "watch"), sa["verbs"].end());
  const json token = Resource(core.body, "serviceaccounts/token");
  EXPECT_EQ(token["kind"], "TokenRequest");
  // The token entry names a group of its own because TokenRequest belongs to a different group
  // than the core document listing it.
  EXPECT_EQ(token["group"], "authentication.k8s.io");
  EXPECT_EQ(token["verbs"], json::array({"create"}));
  EXPECT_EQ(Resource(core.body, "pods/log")["verbs"], json::array({"get"}));
  // False marks a cluster-scoped resource, whose paths have no namespace part.
  EXPECT_EQ(Resource(core.body, "namespaces")["namespaced"], false);

  const Reply apps = admin_->Get("/apis/apps/v1");
  ASSERT_EQ(apps.status, 200);
  EXPECT_EQ(Resource(apps.body, "deployments")["shortNames"], json::array({"deploy"}));
  EXPECT_EQ(Resource(apps.body, "deployments/scale")["kind"], "Scale");
  EXPECT_EQ(Resource(admin_->Get("/apis/rbac.authorization.k8s.io/v1").body, "clusterroles")["namespaced"],
            false);
  EXPECT_EQ(admin_->Get("/apis/rbac.authorization.k8s.io").body["kind"], "APIGroup");
  // An unknown group is an error, not an empty resource list.
  EXPECT_EQ(admin_->Get("/apis/example.com/v1").status, 404);
  EXPECT_EQ(admin_->Get("/version").body["major"], "1");
}

TEST_F(DiscoveryTest, AggregatedDiscoveryRequestsGetPlainJSON) {
  // What kubectl 1.32 asks first; the plain answer makes it fall back to the documents above.
  const httplib::Headers aggregated = {
      {"Accept",
       "application/json;g=apidiscovery.k8s.io;v=v2;as=APIGroupDiscoveryList,application/"
       "json;g=apidiscovery.k8s.io;"
       "v=v2beta1;as=APIGroupDiscoveryList,application/json"}};
  for (const char* path : {"/api", "/apis"}) {
    const Reply r = admin_->Get(path, aggregated);
    EXPECT_EQ(r.status, 200);
    // The bare media type, without parameters, tells the client it got the plain document and not
    // one of the aggregated forms it listed first.
    EXPECT_EQ(r.Header("Content-Type"), "application/json") << path;
  }
}

TEST_F(DiscoveryTest, PartialObjectMetadataOnRequest) {
  Namespace("team");
  MustCreate("deployments",
             {{"metadata", {{"name", "web"}, {"namespace", "team"}, {"labels", {{"app", "web"}}}}},
              {"spec", {{"replicas", 3}}}});
  const httplib::Headers partial = {
      {"Accept", "application/json;as=PartialObjectMetadataList;g=meta.k8s.io;v=v1,application/json"}};
  const Reply list = admin_->Get("/apis/apps/v1/namespaces/team/deployments", partial);
  ASSERT_EQ(list.status, 200) << list.text;
  EXPECT_EQ(list.body["kind"], "PartialObjectMetadataList");
  EXPECT_EQ(list.body["apiVersion"], "meta.k8s.io/v1");
  // Fatal, so that items[0] is not read from an empty list.
  ASSERT_EQ(list.body["items"].size(), 1u);
  // Refers into list.body, so list has to stay alive while item is used.
  const json& item = list.body["items"][0];
  EXPECT_EQ(item["kind"], "PartialObjectMetadata");
  EXPECT_EQ(item["apiVersion"], "meta.k8s.io/v1");
  EXPECT_EQ(item["metadata"]["name"], "web");
  EXPECT_EQ(item["metadata"]["labels"]["app"], "web");
  // The deployment was created with a spec, so its absence shows that the answer was reduced to
  // metadata.
  EXPECT_FALSE(item.contains("spec"));

  // Tables are not offered; the client's next choice is taken, or 406 when there is none.
  const Reply table =
      admin_->Get("/apis/apps/v1/namespaces/team/deployments",
                  {{"Accept", "application/json;as=Table;v=v1;g=meta.k8s.io,application/json"}});
  // The full list type shows that the second entry of the Accept header was used; the next request
  // has no second entry and gets 406.
  EXPECT_EQ(table.body["kind"], "DeploymentList");
  EXPECT_EQ(admin_
                ->Get("/apis/apps/v1/namespaces/team/deployments",
                      {{"Accept", "application/json;as=Table;v=v1;g=meta.k8s.io"}})
                .status,
            406);

  const Reply scale = admin_->Get("/apis/apps/v1/namespaces/team/deployments/web/scale");
  ASSERT_EQ(scale.status, 200);
  EXPECT_EQ(scale.body["kind"], "Scale");
  // Scale is a view of the deployment, so it reports the 3 replicas given at creation.
  EXPECT_EQ(scale.body["spec"]["replicas"], 3);
  // The name "web" belongs to a deployment and no pod was created under it, so there is no log to
  // read.
  EXPECT_EQ(admin_->Get("/api/v1/namespaces/team/pods/web/log").status, 404);
}

}  // namespace
}  // namespace tessary::testcluster
