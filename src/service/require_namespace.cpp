#include "core/format.h"
#include "service/names.h"
#include "service/service.h"

namespace tessary::service {

Error Service::RequireNamespace(const tessary::Context& ctx, std::string_view name) const {
  if (Error err = ValidateName(name)) {
    return err;
  }
  auto ns = Client.Namespaces().Get(ctx, name);
  if (!ns) {
    return Errorf("namespace %q must already exist; only issuance may create the account namespace: %w", name,
                  ns.error());
  }
  if (ns->metadata.deletion_timestamp) {
    return Errorf("namespace %q is being deleted", name);
  }
  return {};
}

}  // namespace tessary::service
