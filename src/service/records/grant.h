#pragma once

#include <string>
#include <vector>

#include "service/records/grant_spec.h"

namespace tessary::service {

// One subject of an RBAC binding. JSON keys as Kubernetes writes them: "kind",
// "apiGroup" (left out when empty), "name", "namespace" (left out when empty).
struct Subject {
  std::string kind;  // "ServiceAccount", "User" or "Group"
  std::string api_group;
  std::string name;
  std::string namespace_name;

  bool operator==(const Subject&) const = default;
};

inline constexpr std::string_view kSourceTessary = "tessary";
inline constexpr std::string_view kSourceLegacy = "tessary (legacy)";
inline constexpr std::string_view kSourceExternal = "external";
inline constexpr std::string_view kSourceStaleAccountUID = "stale account UID";
inline constexpr std::string_view kSourceConflicting = "conflicting grant metadata";

// One binding that currently gives an account a role, as discovered in the
// cluster. Its JSON form uses the field names as keys and leaves out
// `fingerprint`.
struct Grant {
  std::vector<Subject> matched_subjects;  // the binding's subjects that designate the account
  std::string id;                         // grant ID when managed, an "external-" ID otherwise
  GrantSpec spec;
  std::string binding_name;
  std::string uid;
  std::string resource_version;
  std::string source;  // one of the kSource values
  bool managed = false;
  bool legacy = false;  // managed, but missing an account-uid or grant-id label
  // Digest of the binding as read, compared again before any write; never
  // serialised and never shown.
  std::string fingerprint;

  // The GrantSpec text followed by " [<ID>]".
  [[nodiscard]] std::string String() const;

  bool operator==(const Grant&) const = default;
};

}  // namespace tessary::service
