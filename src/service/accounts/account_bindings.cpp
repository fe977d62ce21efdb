/*
 * Decides whether a binding belongs to a single account and words bindings for display; listing
 * and revocation share the ownership test, so a change here affects what revocation deletes.
 */
#include "service/accounts/account_bindings.h"

#include "core/format.h"

namespace tessary::service::internal {

bool BindingNamesAccount(const std::vector<kube::Subject>& subjects, std::string_view ns,
                         std::string_view username) {
  // This must precede front(), which is undefined on an empty vector.
  if (subjects.size() != 1) {
    return false;
  }
  const kube::Subject& subject = subjects.front();
  return subject.kind == "ServiceAccount" && subject.namespace_name == ns && subject.name == username;
}

std::string BindingDescription(const kube::ClusterRoleBinding& binding) {
  return Sprintf("%s/%s (cluster)", binding.role_ref.kind, binding.role_ref.name);
}

std::string BindingDescription(const kube::RoleBinding& binding) {
  return Sprintf("%s/%s (%s)", binding.role_ref.kind, binding.role_ref.name, binding.metadata.namespace_name);
}

}  // namespace tessary::service::internal
