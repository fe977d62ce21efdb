#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/grant.h"

namespace tessary::service {

inline constexpr std::string_view kChangeAdd = "ADD";
inline constexpr std::string_view kChangeRemove = "REMOVE";
inline constexpr std::string_view kChangeLabel = "LABEL";

// One write of an access plan.
struct AccessChange {
  std::string Action;  // "ADD", "REMOVE" or "LABEL"
  // For "REMOVE" and "LABEL" the grant as discovered (UID, resourceVersion and
  // fingerprint included); for "ADD" the new grant.
  service::Grant Grant;

  bool operator==(const AccessChange&) const = default;
};

// What applying an access plan did: the steps done, the one that failed and
// the ones not attempted, each by its step label.
struct AccessReport {
  std::vector<AccessChange> Applied;
  std::vector<std::string> Completed;
  std::string Failed;  // empty when no step failed
  std::vector<std::string> Pending;

  bool operator==(const AccessReport&) const = default;
};

}  // namespace tessary::service
