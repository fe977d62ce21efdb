#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kube/rbac_v1.h"
#include "service/records/account_ref.h"
#include "service/records/grant.h"

// How discovery turns one RBAC binding into a grant of an account. Internal to
// the access service; exposed for its tests.
namespace tessary::service::internal {

// "external-" and the first 16 hex digits of the digest of the JSON array
// [scope, binding namespace, binding name]: stable for as long as the binding
// keeps its scope, namespace and name.
[[nodiscard]] std::string ExternalID(std::string_view scope, std::string_view bindingNamespace,
                                     std::string_view bindingName);

// The subjects of a binding in namespace `bindingNamespace` (empty for a
// ClusterRoleBinding) that designate `account`, in binding order, each with an
// empty ServiceAccount namespace replaced by the binding's namespace.
[[nodiscard]] std::vector<Subject> MatchSubjects(const std::vector<kube::Subject>& subjects,
                                                 std::string_view bindingNamespace,
                                                 const AccountRef& account);

// The digest of the binding as read: its complete metadata, its subjects as
// stored and its roleRef. Any write to the binding changes it.
[[nodiscard]] std::string BindingFingerprint(const kube::Json& raw);

// The parts of a RoleBinding or ClusterRoleBinding that classification reads.
struct BindingView {
  std::string_view scope;  // "cluster" or "namespace"
  const kube::ObjectMeta& meta;
  const std::vector<kube::Subject>& subjects;
  const kube::RoleRef& ref;
  const kube::RawJson& raw;
};

// The grant that `binding` gives `account` (UID as read, possibly empty), or
// nothing when no subject designates the account.
[[nodiscard]] std::optional<Grant> ClassifyBinding(const BindingView& binding, const AccountRef& account);

template <typename Binding>
[[nodiscard]] std::optional<Grant> ClassifyBinding(std::string_view scope, const Binding& binding,
                                                   const AccountRef& account) {
  return ClassifyBinding(
      BindingView{scope, binding.metadata, binding.subjects, binding.role_ref, binding.raw}, account);
}

// Orders grants by spec text immediately followed by binding name, byte by
// byte; equal keys keep their order.
void SortGrants(std::vector<Grant>& grants);

}  // namespace tessary::service::internal
