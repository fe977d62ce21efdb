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
  std::string Action;     // "created", "reused", "updated", "deleted", "issued", "failed"
  std::string Kind;       // "kubeconfig", "Namespace", "ServiceAccount", "RoleBinding", ...
  std::string Namespace;  // empty for cluster-scoped objects and files
  std::string Name;       // object name or file path
  std::string Detail;     // "", "reserved", "written", "cleanup", "labels", "shared", "credentials"

  // The file path for a kubeconfig; otherwise "<namespace>/<name>" with "—"
  // standing in for an empty namespace.
  [[nodiscard]] std::string Target() const;

  bool operator==(const IssueOperation&) const = default;
};

// The outcome of one issuance, also when it stopped midway.
struct Result {
  // Set only when applying the grants failed: what was applied, what failed
  // and what is pending.
  std::optional<service::AccessReport> AccessReport;
  std::vector<IssueOperation> Operations;  // every step taken, in order
  service::Credential Credential;          // empty until the token was issued
  Time Expiry;                             // the credential's ExpiresAt
  std::string UID;                         // UID of the account ServiceAccount
  std::string Output;                      // the written kubeconfig; empty unless issuance completed

  bool operator==(const Result&) const = default;
};

}  // namespace tessary::service
