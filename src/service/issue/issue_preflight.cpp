#include "core/task_group.h"
#include "service/access/internal.h"
#include "service/issue/issue_steps.h"
#include "service/issue/kubeconfig.h"
#include "service/service.h"

namespace tessary::service {

Error internal::ValidateIssue(const Service& service, const tessary::Context& ctx, const Options& options) {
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
        grant.role_kind == kKindClusterRole && grant.namespace_name == options.namespace_name;
    if (grant.scope == kScopeNamespace && !intoAccountNamespace) {
      reads.emplace_back([&service, &grant](const tessary::Context& c) {
        return service.RequireNamespace(c, grant.namespace_name);
      });
    }
    reads.emplace_back([&service, &grant](const tessary::Context& c) {
      auto fingerprint = internal::RoleFingerprint(service, c, grant);
      return fingerprint ? Error() : fingerprint.error();
    });
  }
  if (Error err = RunConcurrently(ctx, std::move(reads))) {
    return err;
  }
  KubeconfigInput input;
  input.username = options.username;
  input.context_namespace = options.ContextNamespace();
  input.cluster_name = service.cluster_name;
  input.server = options.server.empty() ? service.server : options.server;
  input.insecure = options.insecure;
  input.ca = service.ca;
  if (auto rendered = Kubeconfig(input); !rendered) {
    return rendered.error();
  }
  return {};
}

}  // namespace tessary::service
