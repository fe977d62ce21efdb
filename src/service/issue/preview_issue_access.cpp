#include "service/access/internal.h"
#include "service/records/access_state.h"
#include "service/records/account_ref.h"
#include "service/service.h"

namespace tessary::service {

Expected<AccessState> Service::PreviewIssueAccess(const tessary::Context& ctx, std::string_view ns,
                                                  std::string_view username,
                                                  std::string_view /*expectedUID*/) const {
  if (Error err = AccountRef{std::string(ns), std::string(username), ""}.Validate()) {
    return err;
  }
  // Issuance creates a missing account and labels an unmanaged one, so
  // neither stops a preview: a missing account is previewed as an empty
  // object, which still finds bindings that already name it.
  const auto read = [&](const tessary::Context& c) -> Expected<kube::ServiceAccount> {
    kube::ServiceAccount serviceAccount;
    auto found = client.ServiceAccounts().Get(c, ns, username);
    if (found) {
      serviceAccount = std::move(*found);
    } else if (!IsNotFound(found.error())) {
      return found.error();
    }
    if (serviceAccount.metadata.deletion_timestamp) {
      return Error::New("account is being deleted");
    }
    return serviceAccount;
  };
  // The account is read together with the binding lists.
  return internal::DiscoverAccess(*this, ctx, ns, username, read);
}

}  // namespace tessary::service
