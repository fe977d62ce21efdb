/*
 * Carries out one planned access change on the cluster as a create, delete or label update of a
 * binding. An add goes straight to creation; a removal or relabel first reads the account's access
 * again and must find the planned binding unaltered. The UID and resourceVersion from the plan
 * then guard the write itself, which covers the gap after that check. The grant's scope decides
 * throughout between ClusterRoleBinding and RoleBinding.
 */
#include "core/format.h"
#include "service/access_state.h"
#include "service/grant_id.h"
#include "service/service.h"

namespace tessary::service {

namespace {

// The caller picks the Binding type that fits the grant's scope; only the namespace depends on the
// scope here.
template <typename Binding>
Binding NewBinding(std::string_view ns, std::string_view username, std::string_view uid, const Grant& grant) {
  const AccountRef account{std::string(ns), std::string(username), std::string(uid)};
  Binding binding;
  binding.metadata.name = grant.BindingName;
  if (grant.Spec.Scope != kScopeCluster) {
    binding.metadata.namespace_name = grant.Spec.Namespace;
  }
  binding.metadata.labels = grantLabels(account, grant.Spec);
  // The subject's namespace is the account's own, not the grant's: an account in "a" can be bound
  // by a RoleBinding that lives in "b".
  binding.subjects.push_back({"ServiceAccount", "", std::string(username), std::string(ns)});
  binding.role_ref = {std::string(kube::kRbacGroup), grant.Spec.RoleKind, grant.Spec.RoleName};
  return binding;
}

// Adds the four grant labels to a binding read just now and writes it back
// with the resourceVersion that was read, so a write in between is refused.
template <typename Binding>
Error Relabel(const kube::ResourceClient<Binding>& bindings, const tessary::Context& ctx,
              Expected<Binding> read, const AccountRef& account, const Grant& grant) {
  if (!read) {
    return read.error();
  }
  // The binding may have been replaced or edited since the plan, so the fresh read must still
  // carry the planned UID and version.
  if (read->metadata.uid != grant.UID || read->metadata.resource_version != grant.ResourceVersion) {
    return Error::New("binding changed");
  }
  // Merged key by key, so labels under other keys survive the update.
  for (auto& [key, value] : grantLabels(account, grant.Spec)) {
    read->metadata.labels[key] = value;
  }
  auto updated = bindings.Update(ctx, *read);
  return updated ? Error() : updated.error();
}

}  // namespace

Error Service::createGrant(const tessary::Context& ctx, std::string_view ns, std::string_view username,
                           std::string_view uid, const Grant& grant, bool dryRun) const {
  const kube::CreateOptions options{dryRun};
  if (grant.Spec.Scope == kScopeCluster) {
    auto created = Client.ClusterRoleBindings().Create(
        ctx, NewBinding<kube::ClusterRoleBinding>(ns, username, uid, grant), options);
    return created ? Error() : created.error();
  }
  // A namespaced grant stops here with the error, before any create is sent; cluster grants need
  // no such check.
  if (Error err = RequireNamespace(ctx, grant.Spec.Namespace)) {
    return err;
  }
  auto created =
      Client.RoleBindings().Create(ctx, NewBinding<kube::RoleBinding>(ns, username, uid, grant), options);
  return created ? Error() : created.error();
}

Error Service::applyGrantChange(const tessary::Context& ctx, std::string_view ns, std::string_view username,
                                std::string_view uid, const AccessChange& change) const {
  // Needs no fresh read: the API server refuses a create whose name is already taken.
  if (change.Action == kChangeAdd) {
    return createGrant(ctx, ns, username, uid, change.Grant, false);
  }
  if (change.Action != kChangeRemove && change.Action != kChangeLabel) {
    return Errorf("unknown access change %q", change.Action);
  }
  const Grant& planned = change.Grant;
  auto state = Access(ctx, ns, username, uid);
  if (!state) {
    return state.error();
  }
  const Grant* current = nullptr;
  for (const Grant& grant : state->Grants) {
    // The name alone is not enough, since RoleBindings in two namespaces and a ClusterRoleBinding
    // may all share one.
    if (grant.Spec.Scope == planned.Spec.Scope && grant.Spec.Namespace == planned.Spec.Namespace &&
        grant.BindingName == planned.BindingName) {
      current = &grant;
      break;
    }
  }
  // Covers a binding that is gone, is no longer managed, or differs from the planned fingerprint.
  if (current == nullptr || !current->Managed || current->fingerprint != planned.fingerprint) {
    return Error::New("binding changed; reload before applying");
  }
  const bool cluster = planned.Spec.Scope == kScopeCluster;
  if (change.Action == kChangeRemove) {
    // The server deletes only if both still match, so a binding recreated under the same name,
    // which has a new UID, is left alone.
    const kube::DeleteOptions options{kube::Preconditions{planned.UID, planned.ResourceVersion}};
    return cluster ? Client.ClusterRoleBindings().Delete(ctx, planned.BindingName, options)
                   : Client.RoleBindings().Delete(ctx, planned.Spec.Namespace, planned.BindingName, options);
  }
  const AccountRef account{std::string(ns), std::string(username), std::string(uid)};
  if (cluster) {
    const auto bindings = Client.ClusterRoleBindings();
    return Relabel(bindings, ctx, bindings.Get(ctx, planned.BindingName), account, planned);
  }
  const auto bindings = Client.RoleBindings();
  return Relabel(bindings, ctx, bindings.Get(ctx, planned.Spec.Namespace, planned.BindingName), account,
                 planned);
}

}  // namespace tessary::service
