#include "core/task_group.h"
#include "service/issue/kubeconfig.h"
#include "service/service.h"

namespace tessary::service {

Error Service::validateIssue(const tessary::Context& ctx, const Options& options) const {
  if (Error err = options.Validate()) {
    return err;
  }
  // The grants' namespaces and roles are independent reads and go together.
  const std::vector<GrantSpec> grants = options.RequestedGrants();
  std::vector<GroupTask> reads;
  for (const GrantSpec& grant : grants) {
    // Issuance creates its own account namespace, so a ClusterRole may be
    // bound there before it exists; a Role cannot exist in a missing namespace.
    const bool intoAccountNamespace =
        grant.RoleKind == kKindClusterRole && grant.Namespace == options.Namespace;
    if (grant.Scope == kScopeNamespace && !intoAccountNamespace) {
      reads.push_back(
          [this, &grant](const tessary::Context& c) { return RequireNamespace(c, grant.Namespace); });
    }
    reads.push_back([this, &grant](const tessary::Context& c) {
      auto fingerprint = roleFingerprint(c, grant);
      return fingerprint ? Error() : fingerprint.error();
    });
  }
  if (Error err = RunConcurrently(ctx, std::move(reads))) {
    return err;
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
