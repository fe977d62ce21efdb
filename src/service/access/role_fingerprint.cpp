#include "core/format.h"
#include "service/access/internal.h"
#include "service/encoding/digest.h"
#include "service/service.h"

namespace tessary::service {

// The whole role as read (metadata with its resourceVersion, rules,
// aggregation rule) takes part, so any write to the role changes the result.
Expected<std::string> internal::roleFingerprint(const Service& service, const tessary::Context& ctx,
                                                const GrantSpec& spec) {
  if (spec.RoleKind == kKindRole) {
    auto role = service.Client.Roles().Get(ctx, spec.Namespace, spec.RoleName);
    if (!role) {
      return Errorf("Role %s/%s must exist: %w", spec.Namespace, spec.RoleName, role.error());
    }
    return digest(role->raw.Value());
  }
  auto role = service.Client.ClusterRoles().Get(ctx, spec.RoleName);
  if (!role) {
    return Errorf("ClusterRole %s must exist: %w", spec.RoleName, role.error());
  }
  return digest(role->raw.Value());
}

Error Service::RequireRole(const tessary::Context& ctx, const GrantSpec& spec) const {
  auto fingerprint = internal::roleFingerprint(*this, ctx, spec);
  return fingerprint ? Error() : fingerprint.error();
}

}  // namespace tessary::service
