#include "core/format.h"
#include "service/access/internal.h"
#include "service/encoding/digest.h"
#include "service/service.h"

namespace tessary::service {

// The whole role as read (metadata with its resourceVersion, rules,
// aggregation rule) takes part, so any write to the role changes the result.
Expected<std::string> internal::RoleFingerprint(const Service& service, const tessary::Context& ctx,
                                                const GrantSpec& spec) {
  if (spec.role_kind == kKindRole) {
    auto role = service.client.Roles().Get(ctx, spec.namespace_name, spec.role_name);
    if (!role) {
      return Errorf("Role %s/%s must exist: %w", spec.namespace_name, spec.role_name, role.error());
    }
    return Digest(role->raw.Value());
  }
  auto role = service.client.ClusterRoles().Get(ctx, spec.role_name);
  if (!role) {
    return Errorf("ClusterRole %s must exist: %w", spec.role_name, role.error());
  }
  return Digest(role->raw.Value());
}

Error Service::RequireRole(const tessary::Context& ctx, const GrantSpec& spec) const {
  auto fingerprint = internal::RoleFingerprint(*this, ctx, spec);
  return fingerprint ? Error() : fingerprint.error();
}

}  // namespace tessary::service
