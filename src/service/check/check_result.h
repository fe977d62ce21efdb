#pragma once

#include <string>
#include <string_view>

#include "kube/authorization_v1.h"
#include "service/check/operation.h"

namespace tessary::service {

inline constexpr std::string_view kDecisionAllowed = "ALLOWED";
inline constexpr std::string_view kDecisionDenied = "DENIED";
inline constexpr std::string_view kDecisionUnavailable = "UNAVAILABLE";

// The authorizer's answer to whether an account may perform one operation.
struct CheckResult {
  std::string decision;  // "ALLOWED", "DENIED" or "UNAVAILABLE"
  std::string reason;    // may be empty

  // The decision alone when there is no reason, else "<decision>: <reason>".
  [[nodiscard]] std::string String() const;

  bool operator==(const CheckResult&) const = default;
};

namespace internal {

// The review that asks what a token of account ns/username would be allowed:
// the account's user name and the three groups every ServiceAccount token
// carries, and the operation's attributes with the resource split at its
// first "/" into resource and subresource. Nothing else is set.
[[nodiscard]] kube::SubjectAccessReview AccessReview(std::string_view ns, std::string_view username,
                                                     const Operation& operation);

// Reads the authorizer's status: an evaluation error or a self-contradicting
// answer is "UNAVAILABLE"; otherwise "ALLOWED" or "DENIED" with its reason.
[[nodiscard]] CheckResult Decision(const kube::SubjectAccessReviewStatus& status);

}  // namespace internal
}  // namespace tessary::service
