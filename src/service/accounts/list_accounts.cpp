#include <algorithm>
#include <string>
#include <unordered_map>

#include "core/format.h"
#include "core/task_group.h"
#include "service/accounts/account_bindings.h"
#include "service/records/ownership.h"
#include "service/registry/registry.h"
#include "service/service.h"

namespace tessary::service {

namespace {

// Binding descriptions by account, keyed by namespace and name joined with a
// byte that no DNS label contains.
using DescriptionIndex = std::unordered_map<std::string, std::vector<std::string>>;

std::string AccountKey(std::string_view ns, std::string_view name) {
  std::string key;
  key.reserve(ns.size() + name.size() + 1);
  key.append(ns);
  key.push_back('\0');
  key.append(name);
  return key;
}

// Files each binding that names exactly one account under that account, so
// that matching costs one pass over the bindings rather than one per account.
template <typename Binding>
void IndexBindings(const std::vector<Binding>& bindings, DescriptionIndex& index) {
  for (const Binding& binding : bindings) {
    if (binding.subjects.size() != 1) {
      continue;
    }
    const kube::Subject& subject = binding.subjects.front();
    if (!internal::BindingNamesAccount(binding.subjects, subject.namespace_name, subject.name)) {
      continue;
    }
    index[AccountKey(subject.namespace_name, subject.name)].push_back(internal::BindingDescription(binding));
  }
}

Time ToTime(const std::optional<Time>& t) { return t.value_or(Time{}); }

// The latest-expiry annotation; zero when it is absent or unreadable, since
// the history itself is the authoritative record.
Time LatestExpiry(const kube::ServiceAccount& account) {
  const auto& annotations = account.metadata.annotations;
  const auto it = annotations.find(std::string(kLatestCredentialExpiryAnnotation));
  if (it == annotations.end()) {
    return Time{};
  }
  auto parsed = ParseRFC3339OrZero(it->second);
  return parsed ? *parsed : Time{};
}

}  // namespace

Expected<std::vector<ManagedAccount>> Service::List(const tessary::Context& ctx, std::string_view ns) const {
  if (!ns.empty()) {
    if (Error err = RequireNamespace(ctx, ns)) {
      return err;
    }
  }
  const kube::ListOptions managed{.label_selector = std::string(kManagedSelector)};
  // The three lists do not depend on each other, so they travel together.
  kube::ObjectList<kube::ServiceAccount> accounts;
  kube::ObjectList<kube::ClusterRoleBinding> clusterBindings;
  kube::ObjectList<kube::RoleBinding> roleBindings;
  Error err = RunConcurrently(
      ctx,
      {ReadInto(accounts,
                [&](const tessary::Context& c) { return client.ServiceAccounts().List(c, ns, managed); }),
       ReadInto(
           clusterBindings,
           [&](const tessary::Context& c) { return client.ClusterRoleBindings().List(c, managed); },
           "list cluster bindings: %w"),
       // Bindings of every namespace: an account may be bound outside its own.
       ReadInto(
           roleBindings,
           [&](const tessary::Context& c) { return client.RoleBindings().List(c, "", managed); },
           "list role bindings: %w")});
  if (err) {
    return err;
  }

  DescriptionIndex descriptions;
  IndexBindings(clusterBindings.items, descriptions);
  IndexBindings(roleBindings.items, descriptions);

  std::vector<ManagedAccount> out;
  out.reserve(accounts.items.size());
  for (const kube::ServiceAccount& account : accounts.items) {
    ManagedAccount& listed = out.emplace_back();
    listed.username = account.metadata.name;
    listed.namespace_name = account.metadata.namespace_name;
    listed.uid = account.metadata.uid;
    listed.created = ToTime(account.metadata.creation_timestamp);
    listed.expiry = LatestExpiry(account);
    if (auto history = ReadCredentialHistory(account)) {
      listed.credentials = std::move(history->credentials);
      listed.invalid_credentials = std::move(history->set_aside);
    } else {
      listed.credential_error = history.error().Message();
    }
    if (auto found = descriptions.find(AccountKey(listed.namespace_name, listed.username));
        found != descriptions.end()) {
      listed.bindings = std::move(found->second);
      descriptions.erase(found);
      std::sort(listed.bindings.begin(), listed.bindings.end());
    }
  }
  std::sort(out.begin(), out.end(), [](const ManagedAccount& a, const ManagedAccount& b) {
    return a.namespace_name != b.namespace_name ? a.namespace_name < b.namespace_name
                                                : a.username < b.username;
  });
  return out;
}

}  // namespace tessary::service
