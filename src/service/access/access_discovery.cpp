#include <chrono>

#include "core/format.h"
#include "core/task_group.h"
#include "service/access/access_classify.h"
#include "service/access/internal.h"
#include "service/accounts/internal.h"
#include "service/encoding/digest.h"
#include "service/records/access_state.h"
#include "service/records/account_ref.h"
#include "service/records/ownership.h"
#include "service/registry/registry.h"
#include "service/service.h"

namespace tessary::service {

namespace {

Time ToTime(const std::optional<Time>& t) { return t.value_or(Time{}); }

// The latest-expiry annotation; a missing or malformed one reads as unknown.
Time LatestExpiry(const kube::ObjectMeta& meta) {
  const auto it = meta.annotations.find(std::string(kLatestCredentialExpiryAnnotation));
  if (it == meta.annotations.end()) {
    return {};
  }
  auto parsed = ParseRFC3339OrZero(it->second);
  return parsed ? *parsed : Time{};
}

// What of the ServiceAccount a plan depends on: the object as read without
// its resourceVersion, its managed fields and the credential history. Every
// issuance rewrites the history, and issuances may run side by side with a
// plan; only a change of the account itself (labels, deletion, UID) must make
// the plan stale.
std::string AccountVersion(const kube::ServiceAccount& serviceAccount) {
  kube::Json object = serviceAccount.raw.Value();
  if (!object.is_object()) {
    return "";
  }
  if (auto meta = object.find("metadata"); meta != object.end() && meta->is_object()) {
    meta->erase("resourceVersion");
    meta->erase("managedFields");
    if (auto annotations = meta->find("annotations");
        annotations != meta->end() && annotations->is_object()) {
      annotations->erase(std::string(kCredentialsAnnotation));
      annotations->erase(std::string(kLatestCredentialExpiryAnnotation));
      // The first recording adds the annotations map itself.
      if (annotations->empty()) {
        meta->erase("annotations");
      }
    }
  }
  return Sha256Hex(object.dump());
}

}  // namespace

Expected<AccessState> Service::Access(const tessary::Context& ctx, std::string_view ns,
                                      std::string_view username, std::string_view expectedUID) const {
  // A name that cannot exist makes no request.
  if (Error err = AccountRef{std::string(ns), std::string(username), ""}.Validate()) {
    return err;
  }
  return internal::DiscoverAccess(*this, ctx, ns, username, [&](const tessary::Context& c) {
    return internal::Account(*this, c, ns, username, expectedUID);
  });
}

Expected<AccessState> internal::AccountAccess(const Service& service, const tessary::Context& ctx,
                                              std::string_view ns, std::string_view username,
                                              std::string_view /*expectedUID*/,
                                              const kube::ServiceAccount& serviceAccount,
                                              std::string_view labelSelector) {
  return internal::DiscoverAccess(
      service, ctx, ns, username,
      [&](const tessary::Context&) { return Expected<kube::ServiceAccount>(serviceAccount); }, labelSelector);
}

Expected<AccessState> internal::DiscoverAccess(const Service& service, const tessary::Context& ctx,
                                               std::string_view ns, std::string_view username,
                                               const AccountRead& read, std::string_view labelSelector) {
  // External grants can only be found by reading every binding's subjects,
  // so both lists are unfiltered unless the caller wants labelled ones only.
  // Neither depends on the account, so all three reads go out together.
  const kube::ListOptions selector{.label_selector = std::string(labelSelector)};
  kube::ServiceAccount serviceAccount;
  kube::ObjectList<kube::ClusterRoleBinding> clusterBindings;
  kube::ObjectList<kube::RoleBinding> namespaceBindings;
  const kube::Client& client = service.client;
  Error err = RunConcurrently(
      ctx, {ReadInto(serviceAccount, read),
            ReadInto(
                clusterBindings,
                [&](const tessary::Context& c) { return client.ClusterRoleBindings().List(c, selector); },
                "discover cluster bindings: %w"),
            ReadInto(
                namespaceBindings,
                [&](const tessary::Context& c) { return client.RoleBindings().List(c, "", selector); },
                "discover namespace bindings: %w")});
  if (err) {
    return err;
  }

  const kube::ObjectMeta& meta = serviceAccount.metadata;
  AccessState state;
  state.created = ToTime(meta.creation_timestamp);
  state.expiry = LatestExpiry(meta);
  state.account = AccountRef{std::string(ns), std::string(username), meta.uid};
  state.account_version = AccountVersion(serviceAccount);
  // An unreadable history must not hide the account's grants.
  if (auto history = ReadCredentialHistory(serviceAccount)) {
    state.credentials = std::move(history->credentials);
    state.invalid_credentials = std::move(history->set_aside);
  } else {
    state.credential_error = history.error().Message();
  }

  for (const kube::ClusterRoleBinding& binding : clusterBindings.items) {
    if (auto grant = internal::ClassifyBinding(kScopeCluster, binding, state.account)) {
      state.grants.push_back(std::move(*grant));
    }
  }
  clusterBindings.items.clear();
  for (const kube::RoleBinding& binding : namespaceBindings.items) {
    if (auto grant = internal::ClassifyBinding(kScopeNamespace, binding, state.account)) {
      state.grants.push_back(std::move(*grant));
    }
  }
  internal::SortGrants(state.grants);
  return state;
}

}  // namespace tessary::service
