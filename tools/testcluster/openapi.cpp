/*
 * Builds small OpenAPI v3 documents from the resource tables on each call. The index links every
 * served group version to its document, and PathOf supplies the path for both the links and the
 * lookup, so the two cannot drift apart. Schemas stay empty; the operations exist to carry their
 * parameters.
 */
#include "testcluster/openapi.h"

#include <string>

#include "testcluster/resource_types.h"

namespace tessary::testcluster {
namespace {

// The core group has no name, so it gives "api/v1", while apps gives "apis/apps/v1". There is no
// leading slash, and lookups must leave it out too.
std::string PathOf(const GroupVersion& gv) {
  return gv.group.empty() ? "api/" + gv.version : "apis/" + gv.group + "/" + gv.version;
}

}  // namespace

nlohmann::json OpenAPIV3Index() {
  nlohmann::json paths = nlohmann::json::object();
  for (const auto& gv : ServedGroupVersions()) {
    paths[PathOf(gv)] = {{"serverRelativeURL", "/openapi/v3/" + PathOf(gv) + "?hash=1"}};
  }
  return {{"paths", paths}};
}

std::optional<nlohmann::json> OpenAPIV3Document(std::string_view group_version_path) {
  for (const auto& gv : ServedGroupVersions()) {
    if (PathOf(gv) != group_version_path) {
      continue;
    }
    nlohmann::json paths = nlohmann::json::object();
    for (const auto& t : AllResourceTypes()) {
      // Kinds that are not stored get no paths here.
      if (t.group != gv.group || t.version != gv.version || !t.stored) {
        continue;
      }
      // Deployments, for example, become "/apis/apps/v1/namespaces/{namespace}/deployments".
      const std::string base =
          "/" + PathOf(gv) + (t.namespaced ? "/namespaces/{namespace}/" : "/") + t.plural;
      const nlohmann::json gvk = {{"group", t.group}, {"version", t.version}, {"kind", t.kind}};
      // The JSON library makes a brace list an object only when each element is a pair starting
      // with a string. These elements are objects, so the outer list becomes an array.
      const nlohmann::json params = {
          {{"name", "fieldValidation"},
           {"in", "query"},
           {"schema", {{"type", "string"}, {"uniqueItems", true}}}},
          {{"name", "dryRun"}, {"in", "query"}, {"schema", {{"type", "string"}, {"uniqueItems", true}}}}};
      // kubectl looks for the parameter on the operation itself.
      const nlohmann::json op = {{"x-kubernetes-group-version-kind", gvk},
                                 {"parameters", params},
                                 {"responses", {{"200", {{"description", "OK"}}}}}};
      paths[base] = {{"post", op}};
      paths[base + "/{name}"] = {{"put", op}, {"patch", op}};
    }
    return nlohmann::json{{"openapi", "3.0.0"},
                          {"info", {{"title", "Kubernetes"}, {"version", "v1.32.0"}}},
                          {"paths", paths},
                          {"components", {{"schemas", nlohmann::json::object()}}}};
  }
  return std::nullopt;
}

}  // namespace tessary::testcluster
