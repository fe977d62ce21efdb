/*
 * Fetches one ServiceAccount and hands it over only if it passes the checks on management labels,
 * deletion and UID; RequireAccount runs the same lookup and keeps just the error.
 */
#include "core/format.h"
#include "service/accounts/internal.h"
#include "service/records/account_ref.h"
#include "service/records/ownership.h"
#include "service/service.h"

namespace tessary::service {

Expected<kube::ServiceAccount> internal::Account(const Service& service, const tessary::Context& ctx,
                                                 std::string_view ns, std::string_view username,
                                                 std::string_view expectedUID) {
  if (Error err = AccountRef{std::string(ns), std::string(username), ""}.Validate()) {
    return err;
  }
  auto serviceAccount = service.client.ServiceAccounts().Get(ctx, ns, username);
  if (!serviceAccount) {
    // Wrapping with %w keeps the cause, which RevokeAccount tests with IsNotFound to clean up
    // bindings of an account already gone.
    return Errorf("find account: %w", serviceAccount.error());
  }
  if (!IsManagedAccount(serviceAccount->metadata.labels, username)) {
    return Error::New("account is not managed by tessary");
  }
  if (serviceAccount->metadata.deletion_timestamp) {
    return Error::New("account is being deleted");
  }
  // A re-created account has the same name but a new UID, so this catches a stale caller. An empty
  // expectedUID skips the comparison.
  if (!expectedUID.empty() && expectedUID != serviceAccount->metadata.uid) {
    return Error::New("account UID changed; reload before editing access");
  }
  return serviceAccount;
}

Error Service::RequireAccount(const tessary::Context& ctx, std::string_view ns, std::string_view username,
                              std::string_view expectedUID) const {
  auto found = internal::Account(*this, ctx, ns, username, expectedUID);
  return found ? Error() : found.error();
}

}  // namespace tessary::service
