#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/records/access_report.h"
#include "service/records/credential.h"
#include "service/records/rfc3339.h"

namespace tessary::service {

// One line of an issuance report: a step taken on the cluster or on a file.
struct IssueOperation {
  std::string action;          // "created", "reused", "updated", "deleted", "issued", "failed"
  std::string kind;            // "kubeconfig", "Namespace", "ServiceAccount", "RoleBinding", ...
  std::string namespace_name;  // empty for cluster-scoped objects and files
  std::string name;            // object name or file path
  std::string detail;          // "", "reserved", "written", "cleanup", "labels", "shared", "credentials"

  // The file path for a kubeconfig; otherwise "<namespace>/<name>" with "—"
  // standing in for an empty namespace.
  [[nodiscard]] std::string Target() const;

  bool operator==(const IssueOperation&) const = default;
};

// The outcome of one issuance, also when it stopped midway.
struct Result {
  // Set only when applying the grants failed: what was applied, what failed
  // and what is pending.
  std::optional<service::AccessReport> access_report;
  std::vector<IssueOperation> operations;  // every step taken, in order
  service::Credential credential;          // empty until the token was issued
  Time expiry;                             // the credential's ExpiresAt
  std::string uid;                         // UID of the account ServiceAccount
  std::string output;                      // the written kubeconfig; empty unless issuance completed

  bool operator==(const Result&) const = default;
};

}  // namespace tessary::service
