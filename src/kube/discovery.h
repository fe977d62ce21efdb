#pragma once

#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "kube/rest_client.h"

namespace tessary::kube {

// One resource of a group version, as discovery lists it.
struct APIResource {
  std::string name{};  // plural, e.g. "deployments"
  std::string singular_name{};
  bool namespaced = false;
  std::string kind{};
  std::vector<std::string> verbs{};
  std::vector<std::string> short_names{};
};

struct APIResourceList {
  std::string group_version{};  // "v1" or "apps/v1"
  std::vector<APIResource> resources{};
};

// What discovery found, and why it is incomplete when `error` is set: like
// the standard client, a group version that fails does not hide the others.
struct PreferredResources {
  std::vector<APIResourceList> lists{};
  Error error;
};

// The server's preferred resources: for every group (the core group first)
// and every resource (subresources left out), the resource of the group's
// preferred version, or of another version when the preferred one lacks it.
// Fails as a whole only when the group lists (/api, /apis) cannot be read.
[[nodiscard]] PreferredResources ServerPreferredResources(const RestClient& rest, const Context& ctx);

}  // namespace tessary::kube
