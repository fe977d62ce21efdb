#include <optional>
#include <string>

#include "core/format.h"
#include "service/accounts/account_bindings.h"
#include "service/accounts/internal.h"
#include "service/records/ownership.h"
#include "service/service.h"

namespace tessary::service {

namespace {

// What a clean-up removes and what it leaves to an account of the same name
// that lives again.
struct CleanupScope {
  const Service& service;
  const tessary::Context& ctx;
  std::string_view ns;
  std::string_view username;
  std::string_view deletedUID;  // empty when the account was already gone
  std::vector<std::string>* removed;
  std::vector<std::string>* kept;
};

std::string Describe(std::string_view kind, const kube::ObjectMeta& meta) {
  return std::string(kind) + " " + (meta.namespace_name.empty() ? "" : meta.namespace_name + "/") + meta.name;
}

// The UID of the account of that name that lives now, or empty when there is
// none or it is being deleted.
Expected<std::string> LiveAccountUID(const CleanupScope& scope) {
  auto account = scope.service.client.ServiceAccounts().Get(scope.ctx, scope.ns, scope.username);
  if (!account) {
    if (IsNotFound(account.error())) {
      return std::string();
    }
    return Errorf("read ServiceAccount %s/%s: %w", scope.ns, scope.username, account.error());
  }
  if (account->metadata.deletion_timestamp) {
    return std::string();
  }
  return account->metadata.uid;
}

// Deletes each listed binding that is the account's own, pinned to the UID
// just listed so that a binding replaced in between is left alone. One that
// is already gone is what we wanted anyway. A binding labelled with another
// UID may belong to an account of that name created again meanwhile: the
// account is read then, once per list and after it, so that an account whose
// bindings were listed is seen, and the bindings of a live one stay.
template <typename Binding, typename Delete>
Error DeleteAccountBindings(const CleanupScope& scope, const std::vector<Binding>& bindings,
                            std::string_view kind, const Delete& remove) {
  std::optional<std::string> liveUID;
  for (const Binding& binding : bindings) {
    if (!internal::BindingNamesAccount(binding.subjects, scope.ns, scope.username)) {
      continue;
    }
    const auto label = binding.metadata.labels.find(std::string(kAccountUIDLabel));
    const std::string uid = label == binding.metadata.labels.end() ? std::string() : label->second;
    if (!uid.empty() && uid != scope.deletedUID) {
      if (!liveUID) {
        auto read = LiveAccountUID(scope);
        if (!read) {
          return read.error();
        }
        liveUID = std::move(*read);
      }
      if (uid == *liveUID) {
        if (scope.kept != nullptr) {
          scope.kept->push_back(Describe(kind, binding.metadata));
        }
        continue;
      }
    }
    const kube::DeleteOptions options{.preconditions = {.uid = binding.metadata.uid}};
    Error err = remove(binding, options);
    if (err && !IsNotFound(err)) {
      return err;
    }
    if (!err && scope.removed != nullptr) {
      scope.removed->push_back(Describe(kind, binding.metadata));
    }
  }
  return {};
}

}  // namespace

Error Service::RevokeAccount(const tessary::Context& ctx, std::string_view ns, std::string_view username,
                             std::string_view expectedUID, std::string& deletedUID,
                             std::vector<std::string>* removedBindings,
                             std::vector<std::string>* keptBindings) const {
  deletedUID.clear();
  auto found = internal::Account(*this, ctx, ns, username, expectedUID);
  if (!found) {
    // An account deleted earlier may have left bindings behind (a clean-up
    // that failed, an apply that raced the deletion); they would pass to the
    // next account of that name, so revoking it again finishes the job.
    if (expectedUID.empty() && IsNotFound(found.error())) {
      std::vector<std::string> removed;
      Error err = internal::CleanupBindings(*this, ctx, ns, username, "", &removed, keptBindings);
      if (removedBindings != nullptr) {
        *removedBindings = removed;
      }
      if (err) {
        return Errorf("account is already gone, but binding cleanup failed: %w", err);
      }
      if (!removed.empty()) {
        return {};
      }
    }
    return Errorf("find account to revoke: %w", found.error());
  }
  // Pinned to the UID just checked: an account re-created meanwhile is someone
  // else's and must survive.
  const std::string uid = found->metadata.uid;
  const kube::DeleteOptions options{.preconditions = {.uid = uid}};
  if (Error err = client.ServiceAccounts().Delete(ctx, ns, username, options)) {
    return Errorf("delete ServiceAccount: %w", err);
  }
  // Every token of this UID is invalid from here on, whatever happens next.
  deletedUID = uid;
  if (Error err = internal::CleanupBindings(*this, ctx, ns, username, uid, removedBindings, keptBindings)) {
    return Errorf("ServiceAccount deleted; token access revoked, but binding cleanup failed: %w", err);
  }
  return {};
}

Error internal::CleanupBindings(const Service& service, const tessary::Context& ctx, std::string_view ns,
                                std::string_view username, std::string_view deletedUID,
                                std::vector<std::string>* removed, std::vector<std::string>* kept) {
  const CleanupScope scope{service, ctx, ns, username, deletedUID, removed, kept};
  const kube::ListOptions selector{.label_selector = username.empty() ? std::string(kManagedSelector)
                                                                      : AccountSelector(username)};

  auto clusterBindings = service.client.ClusterRoleBindings().List(ctx, selector);
  if (!clusterBindings) {
    return clusterBindings.error();
  }
  const auto clusterRoleBindings = service.client.ClusterRoleBindings();
  if (Error err = DeleteAccountBindings(
          scope, clusterBindings->items, "ClusterRoleBinding",
          [&](const kube::ClusterRoleBinding& binding, const kube::DeleteOptions& options) {
            return clusterRoleBindings.Delete(ctx, binding.metadata.name, options);
          })) {
    return err;
  }

  auto roleBindings = service.client.RoleBindings().List(ctx, "", selector);
  if (!roleBindings) {
    return roleBindings.error();
  }
  const auto namespacedBindings = service.client.RoleBindings();
  return DeleteAccountBindings(scope, roleBindings->items, "RoleBinding",
                               [&](const kube::RoleBinding& binding, const kube::DeleteOptions& options) {
                                 return namespacedBindings.Delete(ctx, binding.metadata.namespace_name,
                                                                  binding.metadata.name, options);
                               });
}

}  // namespace tessary::service
