#include "service/access_state.h"
#include "service/account_ref.h"
#include "service/service.h"

namespace tessary::service {

Expected<AccessState> Service::PreviewIssueAccess(const tessary::Context& ctx, std::string_view ns,
                                                  std::string_view username,
                                                  std::string_view expectedUID) const {
  if (Error err = AccountRef{std::string(ns), std::string(username), ""}.Validate()) {
    return err;
  }
  // Issuance creates a missing account and labels an unmanaged one, so
  // neither stops a preview: a missing account is previewed as an empty
  // object, which still finds bindings that already name it.
  kube::ServiceAccount serviceAccount;
  auto read = Client.ServiceAccounts().Get(ctx, ns, username);
  if (read) {
    serviceAccount = std::move(*read);
  } else if (!IsNotFound(read.error())) {
    return read.error();
  }
  if (serviceAccount.metadata.deletion_timestamp) {
    return Error::New("account is being deleted");
  }
  return accountAccess(ctx, ns, username, expectedUID, serviceAccount);
}

}  // namespace tessary::service
