#include "core/format.h"
#include "service/issue/issue_steps.h"
#include "service/service.h"

namespace tessary::service {

Error internal::ensureNamespace(const Service& service, const tessary::Context& ctx, const Options& options,
                                Result& result) {
  const std::string& name = options.Namespace;
  auto existing = service.Client.Namespaces().Get(ctx, name);
  if (existing) {
    result.Operations.push_back(internal::issueLine("reused", "Namespace", "", name));
    return {};
  }
  if (!IsNotFound(existing.error())) {
    return Errorf("ensure ServiceAccount namespace: %w", existing.error());
  }
  kube::Namespace ns;
  ns.metadata.name = name;
  ns.metadata.labels = internal::accountLabels(options.Username);
  auto created = service.Client.Namespaces().Create(ctx, ns);
  if (created) {
    result.Operations.push_back(internal::issueLine("created", "Namespace", "", name));
    return {};
  }
  if (IsAlreadyExists(created.error())) {
    // Someone else created it between our read and our create; it is there,
    // which is all issuance needs.
    result.Operations.push_back(internal::issueLine("reused", "Namespace", "", name));
    return {};
  }
  return Errorf("ensure ServiceAccount namespace: %w", created.error());
}

}  // namespace tessary::service
