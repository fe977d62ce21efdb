#include "core/format.h"
#include "service/issue/issue_steps.h"
#include "service/service.h"

namespace tessary::service::internal {

namespace {

// Reads the ServiceAccount, creating it when it is missing and no UID is
// pinned. `action` says whether it was created or found.
Expected<kube::ServiceAccount> findOrCreate(const Service& service, const Context& ctx,
                                            const Options& options, std::string& action) {
  const auto accounts = service.Client.ServiceAccounts();
  auto existing = accounts.Get(ctx, options.Namespace, options.Username);
  if (existing) {
    action = "reused";
    return existing;
  }
  // A pinned UID means the operator reviewed an existing account; a missing
  // one must not be replaced by a new account behind their back.
  if (!IsNotFound(existing.error()) || !options.ExpectedUID.empty()) {
    return existing.error();
  }
  kube::ServiceAccount account;
  account.metadata.name = options.Username;
  account.metadata.namespace_name = options.Namespace;
  account.metadata.labels = accountLabels(options.Username);
  // Tokens are handed out through TokenRequest only; pods using this account
  // should not get one mounted behind the operator's back.
  account.automount_service_account_token = false;
  auto created = accounts.Create(ctx, account);
  if (created) {
    action = "created";
    return created;
  }
  if (!IsAlreadyExists(created.error())) {
    return created.error();
  }
  action = "reused";
  return accounts.Get(ctx, options.Namespace, options.Username);
}

}  // namespace

Expected<kube::ServiceAccount> ensureServiceAccount(const Service& service, const Context& ctx,
                                                    const Options& options, Result& result, bool& adopted) {
  adopted = false;
  std::string action;
  auto account = findOrCreate(service, ctx, options, action);
  if (!account) {
    return Errorf("ensure ServiceAccount: %w", account.error());
  }
  if (!options.ExpectedUID.empty() && account->metadata.uid != options.ExpectedUID) {
    return Error::New("account UID changed; review the account again");
  }
  result.UID = account->metadata.uid;
  result.Operations.push_back(issueLine(action, "ServiceAccount", options.Namespace, options.Username));

  if (!IsManagedAccount(account->metadata.labels, options.Username)) {
    kube::ServiceAccount labelled = *account;
    for (auto& [key, value] : accountLabels(options.Username)) {
      labelled.metadata.labels[key] = value;
    }
    auto updated = service.Client.ServiceAccounts().Update(ctx, labelled);
    if (!updated) {
      return Errorf("label existing ServiceAccount: %w", updated.error());
    }
    result.Operations.push_back(
        issueLine("updated", "ServiceAccount", options.Namespace, options.Username, "labels"));
    account = std::move(updated);
    adopted = true;
  }
  if (account->metadata.deletion_timestamp) {
    return Error::New("ServiceAccount is being deleted; wait before issuing again");
  }
  return account;
}

}  // namespace tessary::service::internal
