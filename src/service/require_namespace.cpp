#include "core/format.h"
#include "service/records/validate_name.h"
#include "service/service.h"

namespace tessary::service {

Error Service::RequireNamespace(const tessary::Context& ctx, std::string_view name) const {
  if (Error err = ValidateName(name)) {
    return err;
  }
  auto ns = client.Namespaces().Get(ctx, name);
  // Only an answer about the namespace itself says it is missing (or hidden
  // from the operator); a refused login, a dead connection or a plugin that
  // timed out say nothing about it and are reported as what they are.
  if (!ns && !IsNotFound(ns.error()) && !IsForbidden(ns.error())) {
    return Errorf("read namespace %q: %w", name, ns.error());
  }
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
