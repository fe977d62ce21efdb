#include "core/task_group.h"
#include "service/access/internal.h"
#include "service/issue/issue_steps.h"
#include "service/issue/kubeconfig.h"
#include "service/service.h"

namespace tessary::service {

Error internal::validateIssue(const Service& service, const tessary::Context& ctx, const Options& options) {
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
      reads.push_back([&service, &grant](const tessary::Context& c) {
        return service.RequireNamespace(c, grant.Namespace);
      });
    }
    reads.push_back([&service, &grant](const tessary::Context& c) {
      auto fingerprint = internal::roleFingerprint(service, c, grant);
      return fingerprint ? Error() : fingerprint.error();
    });
  }
  if (Error err = RunConcurrently(ctx, std::move(reads))) {
    return err;
  }
  KubeconfigInput input;
  input.Username = options.Username;
  input.ContextNamespace = options.contextNamespace();
  input.ClusterName = service.ClusterName;
  input.Server = options.Server.empty() ? service.Server : options.Server;
  input.Insecure = options.Insecure;
  input.CA = service.CA;
  if (auto rendered = Kubeconfig(input); !rendered) {
    return rendered.error();
  }
  return {};
}

}  // namespace tessary::service
