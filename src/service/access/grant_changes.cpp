/*
 * Makes the single writes of a plan: creating a binding, deleting one or adding labels to one.
 * After a creation the caller hands the returned UID to RemoveOrphanedGrant, which takes the
 * binding away again if the account has gone meanwhile. Removal and relabelling first read the
 * access state and go on only if the binding is still as planned. Cluster-wide and
 * namespace-scoped grants take the same steps through different resource clients.
 */
#include "core/format.h"
#include "service/access/internal.h"
#include "service/records/access_state.h"
#include "service/records/grant_id.h"
#include "service/service.h"

namespace tessary::service {

namespace {

// Builds the whole object from the account and the grant alone, so two callers with equal input
// build equal bindings; IsSameBinding depends on that.
template <typename Binding>
Binding NewBinding(std::string_view ns, std::string_view username, std::string_view uid, const Grant& grant) {
  const AccountRef account{std::string(ns), std::string(username), std::string(uid)};
  Binding binding;
  binding.metadata.name = grant.binding_name;
  // A ClusterRoleBinding has no namespace, so the field stays empty for cluster scope.
  if (grant.spec.scope != kScopeCluster) {
    binding.metadata.namespace_name = grant.spec.namespace_name;
  }
  binding.metadata.labels = GrantLabels(account, grant.spec);
  // The subject carries the account's namespace, which may differ from the binding's: for an
  // account in "ci" granted access in "web", the binding lives in "web" and its subject points to
  // "ci".
  binding.subjects.push_back({"ServiceAccount", "", std::string(username), std::string(ns)});
  binding.role_ref = {std::string(kube::kRbacGroup), grant.spec.role_kind, grant.spec.role_name};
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
  // Covers changes made between planning and this read; the resourceVersion sent with the update
  // covers those made after it.
  if (read->metadata.uid != grant.uid || read->metadata.resource_version != grant.resource_version) {
    return Error::New("binding changed");
  }
  // Only the grant label keys are set; other labels on the binding are kept.
  for (auto& [key, value] : GrantLabels(account, grant.spec)) {
    read->metadata.labels[key] = value;
  }
  auto updated = bindings.Update(ctx, *read);
  return updated ? Error() : updated.error();
}

// Whether `existing` is exactly the binding `wanted` would be: same labels
// (and so the same account UID and grant), the one subject and the role. A
// concurrent issuance of the same grant makes exactly this object.
template <typename Binding>
bool IsSameBinding(const Binding& existing, const Binding& wanted) {
  // A binding being deleted does not count, since it would soon vanish and leave the account
  // without the grant. Labels are compared as a whole, so one extra label makes the binding
  // different. The size check also guards the access to the first subject below.
  if (existing.metadata.deletion_timestamp || existing.metadata.labels != wanted.metadata.labels ||
      existing.subjects.size() != 1 || existing.role_ref.api_group != wanted.role_ref.api_group ||
      existing.role_ref.kind != wanted.role_ref.kind || existing.role_ref.name != wanted.role_ref.name) {
    return false;
  }
  const kube::Subject& have = existing.subjects[0];
  const kube::Subject& want = wanted.subjects[0];
  return have.kind == want.kind && have.name == want.name && have.namespace_name == want.namespace_name;
}

// Creates the binding; one that already exists exactly as wanted counts as
// created, so two issuances of one grant both succeed. Gives the UID of the
// stored binding (empty for a dry run).
template <typename Binding, typename Create, typename Get>
Expected<std::string> CreateOnce(const Binding& wanted, const Create& create, const Get& get) {
  auto created = create(wanted);
  if (created) {
    return created->metadata.uid;
  }
  if (!IsAlreadyExists(created.error())) {
    return created.error();
  }
  auto existing = get();
  // If the existing binding cannot be read or differs, the caller gets the first "already exists"
  // error, not the error of the second read.
  if (!existing || !IsSameBinding(*existing, wanted)) {
    return created.error();
  }
  return existing->metadata.uid;
}

}  // namespace

Error internal::CreateGrant(const Service& service, const tessary::Context& ctx, std::string_view ns,
                            std::string_view username, std::string_view uid, const Grant& grant, bool dryRun,
                            std::string* created) {
  const kube::CreateOptions options{dryRun};
  // The two scopes use different binding types, so the lambda reduces both to one result, a UID or
  // an error.
  auto stored = [&]() -> Expected<std::string> {
    if (grant.spec.scope == kScopeCluster) {
      const auto bindings = service.client.ClusterRoleBindings();
      return CreateOnce(
          NewBinding<kube::ClusterRoleBinding>(ns, username, uid, grant),
          [&](const kube::ClusterRoleBinding& b) { return bindings.Create(ctx, b, options); },
          [&] { return bindings.Get(ctx, grant.binding_name); });
    }
    // Checked for dry runs too, so a namespace that fails the check already stops the preflight.
    if (Error err = service.RequireNamespace(ctx, grant.spec.namespace_name)) {
      return err;
    }
    const auto bindings = service.client.RoleBindings();
    return CreateOnce(
        NewBinding<kube::RoleBinding>(ns, username, uid, grant),
        [&](const kube::RoleBinding& b) { return bindings.Create(ctx, b, options); },
        [&] { return bindings.Get(ctx, grant.spec.namespace_name, grant.binding_name); });
  }();
  if (!stored) {
    return stored.error();
  }
  if (created != nullptr) {
    *created = std::move(*stored);
  }
  return {};
}

// Succeeds only if the account is still there with the expected UID and is not being deleted. Each
// other outcome is an error, even when the cleanup works, because the grant does not stand.
Error internal::RemoveOrphanedGrant(const Service& service, const tessary::Context& ctx, std::string_view ns,
                                    std::string_view username, std::string_view uid, const Grant& grant,
                                    std::string_view bindingUID, bool* unchecked) {
  // The account may have been deleted (and its bindings cleaned up) while the
  // binding was being made; a binding for an account that is gone would pass
  // to the next account of that name.
  auto serviceAccount = service.client.ServiceAccounts().Get(ctx, ns, username);
  if (serviceAccount && serviceAccount->metadata.uid == uid && !serviceAccount->metadata.deletion_timestamp) {
    return {};
  }
  // An error other than "not found" does not tell whether the account exists, so the binding must
  // not be deleted on the strength of it.
  if (!serviceAccount && !IsNotFound(serviceAccount.error())) {
    if (unchecked != nullptr) {
      *unchecked = true;
    }
    return serviceAccount.error();
  }
  // Deletes by UID, so a different binding that has since taken the same name is left alone. No
  // resourceVersion is given, so an edit to the new binding does not prevent its removal.
  const kube::DeleteOptions options{kube::Preconditions{std::string(bindingUID), ""}};
  Error removed =
      grant.spec.scope == kScopeCluster
          ? service.client.ClusterRoleBindings().Delete(ctx, grant.binding_name, options)
          : service.client.RoleBindings().Delete(ctx, grant.spec.namespace_name, grant.binding_name, options);
  // A binding that is already gone counts as removed.
  if (removed && !IsNotFound(removed)) {
    return Errorf("account is gone; remove binding %s for it: %w", grant.binding_name, removed);
  }
  return Errorf("account is gone; removed binding %s made for it", grant.binding_name);
}

Error internal::ApplyGrantChange(const Service& service, const tessary::Context& ctx, std::string_view ns,
                                 std::string_view username, std::string_view uid,
                                 const AccessChange& change) {
  if (change.action == kChangeAdd) {
    std::string created;
    if (Error err = internal::CreateGrant(service, ctx, ns, username, uid, change.grant, false, &created)) {
      return err;
    }
    bool unchecked = false;
    Error err =
        internal::RemoveOrphanedGrant(service, ctx, ns, username, uid, change.grant, created, &unchecked);
    return unchecked ? Errorf("check account after creating the binding: %w", err) : err;
  }
  // Refused before any read; otherwise an unknown action would fall through to the relabelling at
  // the end.
  if (change.action != kChangeRemove && change.action != kChangeLabel) {
    return Errorf("unknown access change %q", change.action);
  }
  const Grant& planned = change.grant;
  auto state = service.Access(ctx, ns, username, uid);
  if (!state) {
    return state.error();
  }
  const Grant* current = nullptr;
  // A binding name is unique only within its kind and namespace, so scope and namespace must match
  // too.
  for (const Grant& grant : state->grants) {
    if (grant.spec.scope == planned.spec.scope && grant.spec.namespace_name == planned.spec.namespace_name &&
        grant.binding_name == planned.binding_name) {
      current = &grant;
      break;
    }
  }
  // Stops if the binding has vanished, is no longer managed or has another fingerprint than the
  // one reviewed.
  if (current == nullptr || !current->managed || current->fingerprint != planned.fingerprint) {
    return Error::New("binding changed; reload before applying");
  }
  const bool cluster = planned.spec.scope == kScopeCluster;
  if (change.action == kChangeRemove) {
    // The check above and the delete are separate requests. With both UID and resourceVersion as
    // preconditions, the server refuses the delete if the binding changed in between.
    const kube::DeleteOptions options{kube::Preconditions{planned.uid, planned.resource_version}};
    return cluster ? service.client.ClusterRoleBindings().Delete(ctx, planned.binding_name, options)
                   : service.client.RoleBindings().Delete(ctx, planned.spec.namespace_name,
                                                          planned.binding_name, options);
  }
  const AccountRef account{std::string(ns), std::string(username), std::string(uid)};
  if (cluster) {
    const auto bindings = service.client.ClusterRoleBindings();
    return Relabel(bindings, ctx, bindings.Get(ctx, planned.binding_name), account, planned);
  }
  const auto bindings = service.client.RoleBindings();
  return Relabel(bindings, ctx, bindings.Get(ctx, planned.spec.namespace_name, planned.binding_name), account,
                 planned);
}

}  // namespace tessary::service
