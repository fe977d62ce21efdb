/*
 * Runs the client's discovery of preferred resources against a fake server that answers from a
 * fixed table of paths. The client starts from the group lists at /api and /apis and goes on to
 * the resource list of the versions named there; Names then flattens the result for comparison. A
 * result carries lists and an error side by side, so the tests check what was found as well as
 * what failed.
 */
#include <gtest/gtest.h>

#include <map>

#include "client_test_util.h"

namespace tessary::kube {
namespace {

using testing::ConfigFor;
using testing::FakeApiServer;
using testing::MustClient;
using testing::Reply;
using testing::StatusBody;

// A discovery surface: core v1, apps with a preferred v1 and an older
// v1beta1 that alone serves one resource, and a group whose version fails.
void ServeDiscovery(FakeApiServer& server, bool core_ok = true) {
  // The flag is captured by value because the handler outlives this call.
  server.SetHandler([core_ok](const httplib::Request& req, httplib::Response& res) {
    static const std::map<std::string, std::string> kPaths = {
        {"/api", R"({"kind":"APIVersions","versions":["v1"]})"},
        {"/api/v1", R"({"kind":"APIResourceList","groupVersion":"v1","resources":[
            {"name":"pods","singularName":"pod","namespaced":true,"kind":"Pod","verbs":["get","list"],"shortNames":["po"]},
            {"name":"pods/log","namespaced":true,"kind":"Pod","verbs":["get"]},
            {"name":"namespaces","namespaced":false,"kind":"Namespace","verbs":["get"]}]})"},
        {"/apis", R"({"kind":"APIGroupList","groups":[
            {"name":"apps","versions":[{"groupVersion":"apps/v1","version":"v1"},
                                       {"groupVersion":"apps/v1beta1","version":"v1beta1"}],
             "preferredVersion":{"groupVersion":"apps/v1","version":"v1"}},
            {"name":"metrics.k8s.io","versions":[{"groupVersion":"metrics.k8s.io/v1beta1","version":"v1beta1"}],
             "preferredVersion":{"groupVersion":"metrics.k8s.io/v1beta1","version":"v1beta1"}}]})"},
        {"/apis/apps/v1", R"({"groupVersion":"apps/v1","resources":[
            {"name":"deployments","namespaced":true,"kind":"Deployment"},
            {"name":"deployments/scale","namespaced":true,"kind":"Scale"}]})"},
        {"/apis/apps/v1beta1", R"({"groupVersion":"apps/v1beta1","resources":[
            {"name":"deployments","namespaced":true,"kind":"Deployment"},
            {"name":"legacythings","namespaced":false,"kind":"LegacyThing"}]})"},
    };
    // This version is advertised under /apis but its resource list fails, which makes the
    // discovery partial and not a total failure.
    if (req.path == "/apis/metrics.k8s.io/v1beta1") {
      Reply(res, 503,
            StatusBody(503, "ServiceUnavailable", "the server is currently unable to handle the request"));
      return;
    }
    // This check must come before the lookup, since the static table is shared by both settings of
    // the flag and always holds /api.
    if (req.path == "/api" && !core_ok) {
      Reply(res, 404, StatusBody(404, "NotFound", "not here"));
      return;
    }
    auto it = kPaths.find(req.path);
    if (it == kPaths.end()) {
      Reply(res, 404, StatusBody(404, "NotFound", "no"));
      return;
    }
    res.set_content(it->second, "application/json");
  });
}

// Maps each group version to its resource names in the order found and marks those without a
// namespace, so namespaces becomes "namespaces (cluster)". A list without resources still gets an
// entry, because operator[] creates it.
std::map<std::string, std::vector<std::string>> Names(const PreferredResources& found) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& list : found.lists) {
    auto& names = out[list.group_version];
    for (const auto& r : list.resources) {
      names.push_back(r.name + (r.namespaced ? "" : " (cluster)"));
    }
  }
  return out;
}

TEST(DiscoveryTest, PreferredResourcesWithPartialFailure) {
  FakeApiServer server;
  ServeDiscovery(server);
  Client client = MustClient(ConfigFor(server));
  const PreferredResources found = client.ServerPreferredResources(Context::Background());
  // Subresources such as pods/log and deployments/scale are left out. Both apps versions serve
  // deployments, so it is listed under the preferred v1 alone, while legacythings comes from
  // v1beta1 because v1 does not have it.
  const std::map<std::string, std::vector<std::string>> want = {
      {"v1", {"pods", "namespaces (cluster)"}},
      {"apps/v1", {"deployments"}},
      {"apps/v1beta1", {"legacythings (cluster)"}},
  };
  EXPECT_EQ(Names(found), want);
  ASSERT_TRUE(found.error);
  EXPECT_EQ(
      found.error.Message(),
      "unable to retrieve the complete list of server APIs: metrics.k8s.io/v1beta1: the server is currently "
      "unable to handle the request");
  // The order has to be checked on the lists themselves: the map from Names is sorted, which would
  // put apps/v1 before v1.
  EXPECT_EQ(found.lists.front().group_version, "v1");
  EXPECT_EQ(found.lists.front().resources.front().short_names, (std::vector<std::string>{"po"}));
}

TEST(DiscoveryTest, MissingCoreGroupIsNoFailureButMissingGroupListIs) {
  FakeApiServer server;
  ServeDiscovery(server, /*core_ok=*/false);
  Client client = MustClient(ConfigFor(server));
  const PreferredResources found = client.ServerPreferredResources(Context::Background());
  // A 404 for /api drops the core group but must not stop the search of the named groups.
  EXPECT_EQ(Names(found).count("v1"), 0u);
  EXPECT_EQ(Names(found).count("apps/v1"), 1u);

  // From here the server refuses all paths, /apis included, so there is no group list to work
  // from.
  server.AlwaysReply(403, StatusBody(403, "Forbidden", "forbidden: User \"bob\" cannot get path \"/apis\""));
  const PreferredResources none = client.ServerPreferredResources(Context::Background());
  EXPECT_TRUE(none.lists.empty());
  ASSERT_TRUE(none.error);
  // The error must still be recognisable as a 403 after discovery has handled it.
  EXPECT_TRUE(IsForbidden(none.error));
}

}  // namespace
}  // namespace tessary::kube
