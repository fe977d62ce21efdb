/*
 * Discovers which resources an API server offers and picks one version for each. The group lists
 * are read first, then a few threads fetch the resource list of each group version into its own
 * result slot. Once the threads are joined, a single-threaded pass chooses the versions and
 * collects failures into one error beside the lists that did load. Results are matched to versions
 * purely by position, so the flattening order and the later walk over the groups must agree.
 */
#include "kube/discovery.h"

#include <atomic>
#include <map>
#include <optional>
#include <thread>

#include "core/format.h"

namespace tessary::kube {
namespace {

// Group versions are fetched a few at a time; a large cluster has dozens.
constexpr size_t kParallelFetches = 4;

struct GroupVersion {
  std::string group;
  std::string version;
  std::string group_version;
};

struct Group {
  std::string name;
  std::vector<GroupVersion> versions;
  std::string preferred_version;
};

// Request errors are returned unwrapped, so ServerGroups can still tell a 404 or 403 apart. Only a
// parse failure gets the path added.
Expected<Json> GetJson(const RestClient& rest, const Context& ctx, const std::string& path) {
  RestRequest req;
  req.path = path;
  auto body = rest.Do(ctx, req);
  if (!body) {
    return body.error();
  }
  auto json = ParseJson(*body);
  if (!json) {
    return Errorf("decode %s: %w", path, json.error());
  }
  return json;
}

// The groups of /api (the core group) and /apis.
Expected<std::vector<Group>> ServerGroups(const RestClient& rest, const Context& ctx) {
  std::vector<Group> groups;
  auto core = GetJson(rest, ctx, "/api");
  // Servers without a core group answer 404 or 403; that is no failure.
  if (!core && !IsNotFound(core.error()) && !IsForbidden(core.error())) {
    return core.error();
  }
  // The readers below report decoding problems into this one error, which is checked once at the
  // end instead of after each field.
  Error error;
  if (core) {
    Group g;
    for (const std::string& v : FieldReader(*core, "", &error).Strings("versions")) {
      g.versions.push_back({"", v, v});
    }
    if (!g.versions.empty()) {
      // The first listed core version counts as the preferred one. A core answer without versions
      // adds no group.
      g.preferred_version = g.versions.front().version;
      groups.push_back(std::move(g));
    }
  }
  auto apis = GetJson(rest, ctx, "/apis");
  if (!apis) {
    return apis.error();
  }
  for (const FieldReader& group : FieldReader(*apis, "", &error).Objects("groups")) {
    Group g;
    g.name = group.String("name");
    for (const FieldReader& v : group.Objects("versions")) {
      g.versions.push_back({g.name, v.String("version"), v.String("groupVersion")});
    }
    g.preferred_version = group.Object("preferredVersion").String("version");
    groups.push_back(std::move(g));
  }
  if (error) {
    return Errorf("decode API groups: %w", error);
  }
  return groups;
}

Expected<std::vector<APIResource>> Resources(const RestClient& rest, const Context& ctx,
                                             const GroupVersion& gv) {
  // The core group has its own root: "v1" gives /api/v1, while "apps/v1" gives /apis/apps/v1.
  const std::string path = (gv.group.empty() ? "/api/" : "/apis/") + gv.group_version;
  auto json = GetJson(rest, ctx, path);
  if (!json) {
    return json.error();
  }
  Error error;
  std::vector<APIResource> out;
  for (const FieldReader& r : FieldReader(*json, "", &error).Objects("resources")) {
    out.push_back({r.String("name"), r.String("singularName"), r.Bool("namespaced"), r.String("kind"),
                   r.Strings("verbs"), r.Strings("shortNames")});
  }
  if (error) {
    return Errorf("decode %s: %w", path, error);
  }
  return out;
}

}  // namespace

PreferredResources ServerPreferredResources(const RestClient& rest, const Context& ctx) {
  PreferredResources result;
  auto groups = ServerGroups(rest, ctx);
  if (!groups) {
    result.error = groups.error();
    return result;
  }
  // Points into the groups, which must stay unchanged until the threads are joined.
  std::vector<const GroupVersion*> all;
  for (const Group& g : *groups) {
    for (const GroupVersion& v : g.versions) {
      all.push_back(&v);
    }
  }
  // Sized up front and never resized, so workers can fill different elements without a lock. The
  // optional stands for a fetch not yet done.
  std::vector<std::optional<Expected<std::vector<APIResource>>>> fetched(all.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    // The atomic increment hands each index to exactly one worker, and a worker stops at the first
    // index past the end.
    for (size_t i = next++; i < all.size(); i = next++) {
      fetched[i].emplace(Resources(rest, ctx, *all[i]));
    }
  };
  std::vector<std::thread> threads;
  // Counting starts at 1 because the calling thread works too: ten versions give three extra
  // threads, one version or none gives no thread.
  for (size_t i = 1; i < std::min(kParallelFetches, all.size()); ++i) {
    threads.emplace_back(worker);
  }
  worker();
  for (auto& t : threads) {
    t.join();
  }

  // Pick, per group and resource, the preferred version's entry, else the
  // first version that serves it; then group the picks by version.
  std::map<std::string, std::string> failures;  // group version -> error text, sorted
  // Index in the flattened list of the current group's first version. With groups of 2 and 3
  // versions it is 0, then 2.
  size_t base = 0;
  for (const Group& g : *groups) {
    std::map<std::string, std::pair<std::string, const APIResource*>> chosen;  // resource -> (version, entry)
    std::vector<std::string> order;
    for (size_t j = 0; j < g.versions.size(); ++j) {
      const GroupVersion& v = g.versions[j];
      const auto& got = *fetched[base + j];
      if (!got) {
        // A failed version is noted and skipped, so its resources can still come from another
        // version of the group.
        failures[v.group_version] = got.error().Message();
        continue;
      }
      for (const APIResource& r : *got) {
        // A slash marks a subresource, such as "deployments/scale".
        if (r.name.find('/') != std::string::npos) {
          continue;
        }
        auto it = chosen.find(r.name);
        // The first version to serve a name claims it, and only the preferred version may replace
        // that claim. If v2 is listed before a preferred v1, v1 takes over the names both serve,
        // while names found only in v2 stay there. The name keeps its original place in the order.
        if (it == chosen.end()) {
          chosen.emplace(r.name, std::make_pair(v.version, &r));
          order.push_back(r.name);
        } else if (v.version == g.preferred_version) {
          it->second = {v.version, &r};
        }
      }
    }
    // Lists follow the server's version order. A version that loaded but won no resource still
    // yields an empty list.
    for (size_t j = 0; j < g.versions.size(); ++j) {
      if (!*fetched[base + j]) {
        continue;
      }
      const GroupVersion& v = g.versions[j];
      APIResourceList list{v.group_version, {}};
      for (const std::string& name : order) {
        if (chosen[name].first == v.version) {
          list.resources.push_back(*chosen[name].second);
        }
      }
      result.lists.push_back(std::move(list));
    }
    base += g.versions.size();
  }
  if (!failures.empty()) {
    std::string text;
    for (const auto& [gv, message] : failures) {
      if (!text.empty()) {
        text += ", ";
      }
      text += gv;
      text += ": ";
      text += message;
    }
    result.error = Errorf("unable to retrieve the complete list of server APIs: %s", text);
  }
  return result;
}

}  // namespace tessary::kube
