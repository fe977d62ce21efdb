#include "core/format.h"
#include "service/encoding/digest.h"
#include "service/service.h"

namespace tessary::service {

// The whole role as read (metadata with its resourceVersion, rules,
// aggregation rule) takes part, so any write to the role changes the result.
Expected<std::string> Service::roleFingerprint(const tessary::Context& ctx, const GrantSpec& spec) const {
  if (spec.RoleKind == kKindRole) {
    auto role = Client.Roles().Get(ctx, spec.Namespace, spec.RoleName);
    if (!role) {
      return Errorf("Role %s/%s must exist: %w", spec.Namespace, spec.RoleName, role.error());
    }
    return digest(JsonValue::From(role->raw));
  }
  auto role = Client.ClusterRoles().Get(ctx, spec.RoleName);
  if (!role) {
    return Errorf("ClusterRole %s must exist: %w", spec.RoleName, role.error());
  }
  return digest(JsonValue::From(role->raw));
}

}  // namespace tessary::service
