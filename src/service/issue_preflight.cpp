#include "service/kubeconfig.h"
#include "service/service.h"

namespace tessary::service {

Error Service::validateIssue(const tessary::Context& ctx, const Options& options) const {
  if (Error err = options.Validate()) {
    return err;
  }
  for (const GrantSpec& grant : options.RequestedGrants()) {
    // Issuance creates its own account namespace, so a ClusterRole may be
    // bound there before it exists; a Role cannot exist in a missing namespace.
    const bool intoAccountNamespace =
        grant.RoleKind == kKindClusterRole && grant.Namespace == options.Namespace;
    if (grant.Scope == kScopeNamespace && !intoAccountNamespace) {
      if (Error err = RequireNamespace(ctx, grant.Namespace)) {
        return err;
      }
    }
    if (auto fingerprint = roleFingerprint(ctx, grant); !fingerprint) {
      return fingerprint.error();
    }
  }
  KubeconfigInput input;
  input.Username = options.Username;
  input.ContextNamespace = options.contextNamespace();
  input.ClusterName = ClusterName;
  input.Server = options.Server.empty() ? Server : options.Server;
  input.Insecure = options.Insecure;
  input.CA = CA;
  if (auto rendered = Kubeconfig(input); !rendered) {
    return rendered.error();
  }
  return {};
}

}  // namespace tessary::service
