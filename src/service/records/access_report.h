#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/records/grant.h"

namespace tessary::service {

inline constexpr std::string_view kChangeAdd = "ADD";
inline constexpr std::string_view kChangeRemove = "REMOVE";
inline constexpr std::string_view kChangeLabel = "LABEL";

// One write of an access plan.
struct AccessChange {
  std::string action;  // "ADD", "REMOVE" or "LABEL"
  // For "REMOVE" and "LABEL" the grant as discovered (UID, resourceVersion and
  // fingerprint included); for "ADD" the new grant.
  service::Grant grant;

  // The step label: the action, a space and the grant text
  // ("REMOVE team-a · Role/reader [dcf39a08d8cf72dfa6ca8afa]").
  [[nodiscard]] std::string String() const;

  bool operator==(const AccessChange&) const = default;
};

// What applying an access plan did: the steps done, the one that failed and
// the ones not attempted, each by its step label.
struct AccessReport {
  std::vector<AccessChange> applied;
  std::vector<std::string> completed;
  std::string failed;  // empty when no step failed
  std::vector<std::string> pending;

  // "DONE <label>" per completed step, "FAILED <label>", "PENDING <label>" per
  // pending step, joined by "\n"; "No changes." when there is no line.
  [[nodiscard]] std::string String() const;

  bool operator==(const AccessReport&) const = default;
};

}  // namespace tessary::service
