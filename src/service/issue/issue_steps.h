#pragma once

#include <string>
#include <string_view>

#include "core/context.h"
#include "core/expected.h"
#include "kube/core_v1.h"
#include "service/records/issue_result.h"
#include "service/records/options.h"
#include "service/records/ownership.h"

namespace tessary::service {
struct Service;
}

namespace tessary::service::internal {

// The preflight of an issuance: the request is valid, the grants' namespaces
// and roles exist and the kubeconfig can be written. Touches nothing.
[[nodiscard]] Error ValidateIssue(const Service& service, const Context& ctx, const Options& options);

// Makes sure the account's namespace exists, creating it when it does not;
// appends its line to `result`.
[[nodiscard]] Error EnsureNamespace(const Service& service, const Context& ctx, const Options& options,
                                    Result& result);

// Makes sure the account holds the requested grants, adding bindings only.
// `adopted`: the ServiceAccount existed before and was labelled just now;
// the grants it already held outside tessary are then reported.
[[nodiscard]] Error EnsureBinding(const Service& service, const Context& ctx, const Options& options,
                                  const kube::ServiceAccount& serviceAccount, bool adopted, Result& result);

// The labels that mark an object as created for (or adopted as) account `username`.
[[nodiscard]] inline Labels AccountLabels(std::string_view username) {
  return {{std::string(kManagedByLabel), std::string(kManagedByValue)},
          {std::string(kNameLabel), std::string(username)}};
}

// Makes sure the account's ServiceAccount exists and is labelled as managed,
// creating it unless the options pin an existing UID, and returns it as
// stored. Appends the ServiceAccount lines to `result` and sets its UID;
// `adopted` tells whether an existing unlabelled ServiceAccount was labelled.
// Refuses an account whose UID differs from the pinned one and one that is
// being deleted.
[[nodiscard]] Expected<kube::ServiceAccount> EnsureServiceAccount(const Service& service, const Context& ctx,
                                                                  const Options& options, Result& result,
                                                                  bool& adopted);

// The report line of one step of issuance.
[[nodiscard]] inline IssueOperation IssueLine(std::string_view action, std::string_view kind,
                                              std::string_view ns, std::string_view name,
                                              std::string_view detail = "") {
  return IssueOperation{std::string(action), std::string(kind), std::string(ns), std::string(name),
                        std::string(detail)};
}

}  // namespace tessary::service::internal
