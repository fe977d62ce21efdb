/*
 * Builds the discovery answers from two tables, the served group versions and the resource types,
 * so a type added there shows up here without further work. Groups lead to their versions and a
 * version leads to its resources; a group or version not in the tables gives nullopt. The core
 * group has an empty name and is left out of the group documents. Only the version document is
 * fixed text.
 */
#include "testcluster/discovery.h"

#include <string>

#include "testcluster/resource_types.h"

namespace tessary::testcluster {
namespace {

nlohmann::json GroupEntry(const std::string& group) {
  nlohmann::json versions = nlohmann::json::array();
  for (const auto& gv : ServedGroupVersions()) {
    if (gv.group == group) {
      versions.push_back({{"groupVersion", group + "/" + gv.version}, {"version", gv.version}});
    }
  }
  // The first version in table order is the preferred one. The group must be served, since at(0)
  // throws on an empty list; both callers take it from the table.
  return {{"name", group}, {"versions", versions}, {"preferredVersion", versions.at(0)}};
}

}  // namespace

nlohmann::json APIVersionsDocument(std::string_view server_address) {
  return {{"kind", "APIVersions"},
          {"versions", {"v1"}},
          {"serverAddressByClientCIDRs", {{{"clientCIDR", "0.0.0.0/0"}, {"serverAddress", server_address}}}}};
}

nlohmann::json APIGroupListDocument() {
  nlohmann::json groups = nlohmann::json::array();
  for (const auto& gv : ServedGroupVersions()) {
    if (!gv.group.empty()) {
      groups.push_back(GroupEntry(gv.group));
    }
  }
  return {{"kind", "APIGroupList"}, {"apiVersion", "v1"}, {"groups", groups}};
}

std::optional<nlohmann::json> APIGroupDocument(std::string_view group) {
  for (const auto& gv : ServedGroupVersions()) {
    // An empty argument finds nothing, because the core group is no named API group.
    if (!gv.group.empty() && gv.group == group) {
      nlohmann::json doc = GroupEntry(gv.group);
      doc["kind"] = "APIGroup";
      doc["apiVersion"] = "v1";
      return doc;
    }
  }
  return std::nullopt;
}

std::optional<nlohmann::json> APIResourceListDocument(std::string_view group, std::string_view version) {
  bool served = false;
  for (const auto& gv : ServedGroupVersions()) {
    served = served || (gv.group == group && gv.version == version);
  }
  // Tested apart from the resource loop, so that a served version without resource types yields an
  // empty list rather than nullopt.
  if (!served) {
    return std::nullopt;
  }
  nlohmann::json resources = nlohmann::json::array();
  for (const auto& t : AllResourceTypes()) {
    if (t.group != group || t.version != version) {
      continue;
    }
    nlohmann::json r = {{"name", t.plural},
                        {"singularName", t.singular},
                        {"namespaced", t.namespaced},
                        {"kind", t.kind},
                        {"verbs", t.verbs}};
    if (!t.short_names.empty()) {
      r["shortNames"] = t.short_names;
    }
    resources.push_back(r);
    // Subresources are entries of their own right after their parent: plural "pods" with
    // subresource "log" becomes "pods/log".
    for (const auto& sub : t.subresources) {
      nlohmann::json s = {{"name", t.plural + "/" + sub.name},
                          {"singularName", ""},
                          {"namespaced", t.namespaced},
                          {"kind", sub.kind},
                          {"verbs", sub.verbs}};
      // Written only if the table names a group for the subresource's kind; otherwise the entry
      // has neither field.
      if (!sub.group.empty()) {
        s["group"] = sub.group;
        s["version"] = sub.version;
      }
      resources.push_back(s);
    }
  }
  // The core group has no prefix: "v1", against "rbac.authorization.k8s.io/v1" for a named group.
  const std::string gv =
      group.empty() ? std::string(version) : std::string(group) + "/" + std::string(version);
  return nlohmann::json{
      {"kind", "APIResourceList"}, {"apiVersion", "v1"}, {"groupVersion", gv}, {"resources", resources}};
}

nlohmann::json VersionDocument() {
  return {{"major", "1"},
          {"minor", "32"},
          {"gitVersion", "v1.32.0"},
          {"gitCommit", "testcluster"},
          {"gitTreeState", "clean"},
          {"buildDate", "2025-01-01T00:00:00Z"},
          {"goVersion", "go1.23.0"},
          {"compiler", "gc"},
          {"platform", "linux/amd64"}};
}

}  // namespace tessary::testcluster
