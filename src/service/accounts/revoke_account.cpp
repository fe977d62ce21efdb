#include <string>

#include "core/format.h"
#include "service/accounts/account_bindings.h"
#include "service/accounts/internal.h"
#include "service/records/ownership.h"
#include "service/service.h"

namespace tessary::service {

namespace {

// Deletes each listed binding that is the account's own, pinned to the UID
// just listed so that a binding replaced in between is left alone. One that
// is already gone is what we wanted anyway.
template <typename Binding, typename Delete>
Error DeleteAccountBindings(const std::vector<Binding>& bindings, std::string_view ns,
                            std::string_view username, std::string_view kind, const Delete& remove,
                            std::vector<std::string>* removed) {
  for (const Binding& binding : bindings) {
    if (!internal::BindingNamesAccount(binding.subjects, ns, username)) {
      continue;
    }
    const kube::DeleteOptions options{.preconditions = {.uid = binding.metadata.uid}};
    Error err = remove(binding, options);
    if (err && !IsNotFound(err)) {
      return err;
    }
    if (!err && removed != nullptr) {
      const std::string& where = binding.metadata.namespace_name;
      removed->push_back(std::string(kind) + " " + (where.empty() ? "" : where + "/") +
                         binding.metadata.name);
    }
  }
  return {};
}

}  // namespace

Error Service::RevokeAccount(const tessary::Context& ctx, std::string_view ns, std::string_view username,
                             std::string_view expectedUID, std::string& deletedUID,
                             std::vector<std::string>* removedBindings) const {
  deletedUID.clear();
  auto found = internal::Account(*this, ctx, ns, username, expectedUID);
  if (!found) {
    // An account deleted earlier may have left bindings behind (a clean-up
    // that failed, an apply that raced the deletion); they would pass to the
    // next account of that name, so revoking it again finishes the job.
    if (expectedUID.empty() && IsNotFound(found.error())) {
      std::vector<std::string> removed;
      Error err = internal::CleanupBindings(*this, ctx, ns, username, &removed);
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
  if (Error err = internal::CleanupBindings(*this, ctx, ns, username, removedBindings)) {
    return Errorf("ServiceAccount deleted; token access revoked, but binding cleanup failed: %w", err);
  }
  return {};
}

Error internal::CleanupBindings(const Service& service, const tessary::Context& ctx, std::string_view ns,
                                std::string_view username, std::vector<std::string>* removed) {
  // The ownership labels for UID and grant are not consulted: bindings an
  // earlier account of the same name left behind go too.
  const kube::ListOptions selector{.label_selector = username.empty() ? std::string(kManagedSelector)
                                                                      : AccountSelector(username)};

  auto clusterBindings = service.client.ClusterRoleBindings().List(ctx, selector);
  if (!clusterBindings) {
    return clusterBindings.error();
  }
  const auto clusterRoleBindings = service.client.ClusterRoleBindings();
  if (Error err = DeleteAccountBindings(
          clusterBindings->items, ns, username, "ClusterRoleBinding",
          [&](const kube::ClusterRoleBinding& binding, const kube::DeleteOptions& options) {
            return clusterRoleBindings.Delete(ctx, binding.metadata.name, options);
          },
          removed)) {
    return err;
  }

  auto roleBindings = service.client.RoleBindings().List(ctx, "", selector);
  if (!roleBindings) {
    return roleBindings.error();
  }
  const auto namespacedBindings = service.client.RoleBindings();
  return DeleteAccountBindings(
      roleBindings->items, ns, username, "RoleBinding",
      [&](const kube::RoleBinding& binding, const kube::DeleteOptions& options) {
        return namespacedBindings.Delete(ctx, binding.metadata.namespace_name, binding.metadata.name,
                                         options);
      },
      removed);
}

}  // namespace tessary::service
