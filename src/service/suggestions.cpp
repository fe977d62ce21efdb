/*
 * Turns a live listing from the cluster into sorted names for one kind of object. Suggestions
 * picks the listing by its kind argument, and SortedNames reduces it to names or passes its error
 * on. Cluster roles get a second ordering that moves the preferred built-in ones to the front.
 */
#include "service/suggestions.h"

#include <algorithm>
#include <array>
#include <string>

#include "kube/resource_client.h"
#include "service/connection.h"
#include "service/records/ownership.h"

namespace tessary::service {
namespace {

// The built-in roles an operator picks most often, in the order offered.
constexpr std::array<std::string_view, 4> kPreferredClusterRoles = {"view", "edit", "admin", "cluster-admin"};

// The place in the preferred list, or 4 (its size) for a name not in it, which ranks such names
// equal and last.
size_t ClusterRoleRank(std::string_view name) {
  const auto it = std::find(kPreferredClusterRoles.begin(), kPreferredClusterRoles.end(), name);
  return static_cast<size_t>(it - kPreferredClusterRoles.begin());
}

template <typename T>
Expected<std::vector<std::string>> SortedNames(const Expected<kube::ObjectList<T>>& list) {
  if (!list) {
    return list.error();
  }
  std::vector<std::string> names;
  names.reserve(list->items.size());
  for (const T& item : list->items) {
    names.push_back(item.metadata.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void OrderClusterRoleNames(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end());
  // Stability keeps the byte order among names of equal rank: "zeta", "admin", "alpha", "view"
  // become "view", "admin", "alpha", "zeta".
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return ClusterRoleRank(a) < ClusterRoleRank(b);
  });
}

Expected<std::vector<std::string>> Service::Suggestions(const tessary::Context& ctx, std::string_view kind,
                                                        std::string_view ns) const {
  if (kind == "namespace") {
    return SortedNames(client.Namespaces().List(ctx));
  }
  if (kind == "username") {
    // The selector alone decides: an account whose name label disagrees is
    // still offered, and refused later by the operation that checks it.
    return SortedNames(client.ServiceAccounts().List(
        ctx, ns, kube::ListOptions{.label_selector = std::string(kManagedSelector)}));
  }
  if (kind == "role") {
    return SortedNames(client.Roles().List(ctx, ns));
  }
  if (kind == "clusterrole") {
    auto names = SortedNames(client.ClusterRoles().List(ctx));
    if (names) {
      OrderClusterRoleNames(*names);
    }
    return names;
  }
  // An unknown kind gives an empty list, not an error.
  return std::vector<std::string>{};
}

}  // namespace tessary::service
