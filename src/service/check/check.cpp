#include "core/format.h"
#include "service/accounts/internal.h"
#include "service/check/check_result.h"
#include "service/service.h"

namespace tessary::service {

Error Service::CheckAccess(const tessary::Context& ctx, std::string_view ns, std::string_view username,
                           std::string_view expectedUID, const Operation& operation,
                           CheckResult& result) const {
  result = {};
  // An empty target namespace asks about all namespaces or a cluster-scoped
  // resource, so only a named one has to exist.
  if (!operation.Namespace.empty()) {
    if (Error err = RequireNamespace(ctx, operation.Namespace)) {
      return err;
    }
  }
  if (Error err = operation.Validate()) {
    return err;
  }
  if (auto checked = internal::account(*this, ctx, ns, username, expectedUID); !checked) {
    return checked.error();
  }
  auto answer = Client.CreateSubjectAccessReview(ctx, internal::accessReview(ns, username, operation));
  if (!answer) {
    result = {std::string(kDecisionUnavailable), ""};
    return Errorf("authorization check unavailable: %w", answer.error());
  }
  result = internal::decision(answer->status);
  return {};
}

}  // namespace tessary::service
