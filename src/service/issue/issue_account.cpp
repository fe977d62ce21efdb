#include "core/format.h"
#include "service/issue/issue_steps.h"
#include "service/service.h"

namespace tessary::service::internal {

namespace {

// Reads the ServiceAccount, creating it when it is missing and no UID is
// pinned. `action` says whether it was created or found.
Expected<kube::ServiceAccount> FindOrCreate(const Service& service, const Context& ctx,
                                            const Options& options, std::string& action) {
  const auto accounts = service.client.ServiceAccounts();
  auto existing = accounts.Get(ctx, options.namespace_name, options.username);
  if (existing) {
    action = "reused";
    return existing;
  }
  // A pinned UID means the operator reviewed an existing account; a missing
  // one must not be replaced by a new account behind their back.
  if (!IsNotFound(existing.error()) || !options.expected_uid.empty()) {
    return existing.error();
  }
  kube::ServiceAccount account;
  account.metadata.name = options.username;
  account.metadata.namespace_name = options.namespace_name;
  account.metadata.labels = AccountLabels(options.username);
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
  return accounts.Get(ctx, options.namespace_name, options.username);
}

}  // namespace

Expected<kube::ServiceAccount> EnsureServiceAccount(const Service& service, const Context& ctx,
                                                    const Options& options, Result& result, bool& adopted) {
  adopted = false;
  std::string action;
  auto account = FindOrCreate(service, ctx, options, action);
  if (!account) {
    return Errorf("ensure ServiceAccount: %w", account.error());
  }
  if (!options.expected_uid.empty() && account->metadata.uid != options.expected_uid) {
    return Error::New("account UID changed; review the account again");
  }
  result.uid = account->metadata.uid;
  result.operations.push_back(IssueLine(action, "ServiceAccount", options.namespace_name, options.username));

  if (!IsManagedAccount(account->metadata.labels, options.username)) {
    kube::ServiceAccount labelled = *account;
    for (auto& [key, value] : AccountLabels(options.username)) {
      labelled.metadata.labels[key] = value;
    }
    auto updated = service.client.ServiceAccounts().Update(ctx, labelled);
    if (!updated) {
      return Errorf("label existing ServiceAccount: %w", updated.error());
    }
    result.operations.push_back(
        IssueLine("updated", "ServiceAccount", options.namespace_name, options.username, "labels"));
    account = std::move(updated);
    adopted = true;
  }
  if (account->metadata.deletion_timestamp) {
    return Error::New("ServiceAccount is being deleted; wait before issuing again");
  }
  return account;
}

}  // namespace tessary::service::internal
