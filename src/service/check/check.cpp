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
  if (!operation.namespace_name.empty()) {
    if (Error err = RequireNamespace(ctx, operation.namespace_name)) {
      return err;
    }
  }
  if (Error err = operation.Validate()) {
    return err;
  }
  if (auto checked = internal::Account(*this, ctx, ns, username, expectedUID); !checked) {
    return checked.error();
  }
  auto answer = client.CreateSubjectAccessReview(ctx, internal::AccessReview(ns, username, operation));
  if (!answer) {
    result = {std::string(kDecisionUnavailable), ""};
    return Errorf("authorization check unavailable: %w", answer.error());
  }
  result = internal::Decision(answer->status);
  return {};
}

}  // namespace tessary::service
