/*
 * Maps an account check onto a Kubernetes SubjectAccessReview and back. AccessReview builds the
 * request, Decision folds the returned status into a CheckResult, and String renders that for
 * display.
 */
#include "service/check/check_result.h"

#include "core/escape.h"
#include "service/records/account_ref.h"

namespace tessary::service {

// The reason is the authorizer's text and is escaped to stay on its line.
std::string CheckResult::String() const {
  return reason.empty() ? decision : decision + ": " + EscapeControls(reason);
}

namespace internal {

kube::SubjectAccessReview AccessReview(std::string_view ns, std::string_view username,
                                       const Operation& operation) {
  const AccountRef account{std::string(ns), std::string(username), ""};
  kube::SubjectAccessReview review;
  review.spec.user = account.Identity();
  review.spec.groups = account.Groups();
  kube::ResourceAttributes attributes;
  attributes.namespace_name = operation.namespace_name;
  attributes.group = operation.group;
  // "pods/log" gives resource "pods" and subresource "log". Without a slash, find returns npos, so
  // substr takes the whole text and the subresource stays unset.
  const std::size_t slash = operation.resource.find('/');
  attributes.resource = operation.resource.substr(0, slash);
  if (slash != std::string::npos) {
    attributes.subresource = operation.resource.substr(slash + 1);
  }
  attributes.verb = operation.verb;
  attributes.name = operation.name;
  review.spec.resource_attributes = std::move(attributes);
  return review;
}

CheckResult Decision(const kube::SubjectAccessReviewStatus& status) {
  // Tested first, so an evaluation error outweighs even a set allowed flag.
  if (!status.evaluation_error.empty()) {
    return {std::string(kDecisionUnavailable), status.evaluation_error};
  }
  if (status.allowed && status.denied) {
    return {std::string(kDecisionUnavailable), "inconsistent authorization response"};
  }
  // A status with neither flag set also ends up here as DENIED: only an explicit allow grants.
  return {std::string(status.allowed ? kDecisionAllowed : kDecisionDenied), status.reason};
}

}  // namespace internal
}  // namespace tessary::service
