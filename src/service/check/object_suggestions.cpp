/*
 * Collects suggestions for one field of the permission-check form: API groups, resources or object
 * names. ObjectSuggestions runs discovery, walks the lists it returned and gathers matches in a
 * sorted set. Groups and resources come straight from discovery; object names need a further list
 * request, which ObjectNames sends to the path of the resource matched during the walk. The
 * helpers in the internal namespace do the text work of splitting groups, building paths and
 * reading the answer.
 */
#include "service/check/object_suggestions.h"

#include <set>

#include "core/format.h"
#include "kube/json.h"
#include "service/check/operation.h"
#include "service/records/validate_name.h"
#include "service/service.h"

namespace tessary::service {

namespace internal {

std::string GroupOf(std::string_view groupVersion) {
  const std::size_t slash = groupVersion.find('/');
  return slash == std::string_view::npos ? std::string() : std::string(groupVersion.substr(0, slash));
}

// The core group lives under "/api/", named groups under "/apis/": "v1" with namespace "dev" and
// "pods" gives "/api/v1/namespaces/dev/pods", while "apps/v1" starts "/apis/apps/v1". The parts
// are inserted unescaped, so the caller has to validate ns first.
std::string ResourceListPath(std::string_view groupVersion, bool namespaced, std::string_view ns,
                             std::string_view resource) {
  std::string path = groupVersion.find('/') == std::string_view::npos ? "/api/" : "/apis/";
  path += groupVersion;
  if (namespaced) {
    path += "/namespaces/";
    path += ns;
  }
  path += '/';
  path += resource;
  return path;
}

Expected<std::vector<std::string>> ListedNames(std::string_view body) {
  auto json = kube::ParseJson(body);
  if (!json) {
    return Errorf("decode resource list: %w", json.error());
  }
  if (!json->is_object()) {
    return Error::New("decode resource list: expected a JSON object");
  }
  // The field readers report into this variable instead of returning errors, so the names may be
  // handed out only after it has been checked below the loop.
  Error error;
  std::vector<std::string> names;
  for (const kube::FieldReader& item : kube::FieldReader(*json, "", &error).Objects("items")) {
    names.push_back(item.Object("metadata").String("name"));
  }
  if (error) {
    return Errorf("decode resource list: %w", error);
  }
  return names;
}

}  // namespace internal

namespace {

// The names of the existing objects of one discovered resource.
Expected<std::vector<std::string>> ObjectNames(const tessary::Context& ctx, const kube::Client& client,
                                               const kube::APIResourceList* list,
                                               const kube::APIResource* resource, std::string_view ns) {
  // Null covers failed discovery as well as a resource that no list of the chosen group contains.
  if (resource == nullptr) {
    return Error::New("resource discovery unavailable; enter a name manually");
  }
  // Comes before ValidateName so that an empty namespace gets this instruction instead of a name
  // error.
  if (resource->namespaced && ns.empty()) {
    return Error::New("select a target namespace to list resource names");
  }
  // The namespace is typed by the operator and becomes part of the request
  // path: only a real namespace name may, so no text can steer the request
  // to another resource.
  if (resource->namespaced) {
    if (Error err = ValidateName(ns)) {
      return err;
    }
  }
  if (client.Rest() == nullptr) {
    return Error::New("resource name lookup unavailable");
  }
  const std::string path =
      internal::ResourceListPath(list->group_version, resource->namespaced, ns, resource->name);
  auto body = client.RawGet(ctx, path, kPartialMetadataListAccept);
  if (!body) {
    return body.error();
  }
  return internal::ListedNames(*body);
}

}  // namespace

Error Service::ObjectSuggestions(const tessary::Context& ctx, std::string_view fieldKey,
                                 const Operation& operation, std::vector<std::string>& out) const {
  // Cleared first, so an early error return leaves no suggestions from a previous call.
  out.clear();
  // A failed group version does not hide the others: whatever discovery
  // found is offered, and its error is reported alongside.
  const kube::PreferredResources discovered = client.ServerPreferredResources(ctx);

  // The set sorts and drops duplicates: "autoscaling/v1" and "autoscaling/v2" yield one
  // "autoscaling".
  std::set<std::string> found;
  if (fieldKey == kSuggestAPIGroup) {
    found.insert("");  // the core group, offered even when discovery fails entirely
  }
  // Objects belong to the parent resource, so "pods/log" is looked up as "pods".
  const std::string_view wanted =
      std::string_view(operation.resource).substr(0, operation.resource.find('/'));
  // Both pointers refer into discovered.lists and are valid only as long as discovered is.
  const kube::APIResourceList* matchedList = nullptr;
  const kube::APIResource* matched = nullptr;
  for (const kube::APIResourceList& list : discovered.lists) {
    const std::string group = internal::GroupOf(list.group_version);
    if (fieldKey == kSuggestAPIGroup) {
      found.insert(group);
      continue;
    }
    if (group != operation.group) {
      continue;
    }
    for (const kube::APIResource& resource : list.resources) {
      if (fieldKey == kSuggestResource) {
        found.insert(resource.name);
      }
      // The search goes on after a match, so if several versions of the group list the resource,
      // the last one supplies the path.
      if (resource.name == wanted) {
        matchedList = &list;
        matched = &resource;
      }
    }
  }

  // A failure here is returned in place of any discovery error, and out stays empty.
  if (fieldKey == kSuggestResourceName) {
    auto names = ObjectNames(ctx, client, matchedList, matched, operation.namespace_name);
    if (!names) {
      return names.error();
    }
    found.insert(names->begin(), names->end());
  }
  out.assign(found.begin(), found.end());
  // May be an error although out was filled, so a caller that drops out on error loses usable
  // suggestions.
  return discovered.error;
}

}  // namespace tessary::service
