/*
 * Looks the namespace up first and creates it only when the lookup says it is missing, so one that
 * already exists keeps its labels as they are. A namespace found by the lookup and one that
 * appears just before the create are both reported as "reused"; a failure adds no line to the
 * result.
 */
#include "core/format.h"
#include "service/issue/issue_steps.h"
#include "service/service.h"

namespace tessary::service {

Error internal::EnsureNamespace(const Service& service, const tessary::Context& ctx, const Options& options,
                                Result& result) {
  const std::string& name = options.namespace_name;
  auto existing = service.client.Namespaces().Get(ctx, name);
  if (existing) {
    result.operations.push_back(internal::IssueLine("reused", "Namespace", "", name));
    return {};
  }
  // Only a not-found answer leads on to the create. Any other read error leaves open whether the
  // namespace exists, so it ends the step.
  if (!IsNotFound(existing.error())) {
    return Errorf("ensure ServiceAccount namespace: %w", existing.error());
  }
  kube::Namespace ns;
  ns.metadata.name = name;
  ns.metadata.labels = internal::AccountLabels(options.username);
  auto created = service.client.Namespaces().Create(ctx, ns);
  if (created) {
    result.operations.push_back(internal::IssueLine("created", "Namespace", "", name));
    return {};
  }
  if (IsAlreadyExists(created.error())) {
    // Someone else created it between our read and our create; it is there,
    // which is all issuance needs.
    result.operations.push_back(internal::IssueLine("reused", "Namespace", "", name));
    return {};
  }
  return Errorf("ensure ServiceAccount namespace: %w", created.error());
}

}  // namespace tessary::service
