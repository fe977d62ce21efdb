#pragma once

#include <string>
#include <vector>

#include "core/error.h"

namespace tessary::service {

// The identity of one account: its ServiceAccount's namespace, name and UID.
// JSON keys: "namespace", "username", "uid".
struct AccountRef {
  std::string namespace_name;
  std::string username;
  std::string uid;  // empty while not yet known

  // Namespace, then Username, must pass ValidateName; the UID is not checked.
  Error Validate() const;
  // The user name the API server knows the account by:
  // "system:serviceaccount:<namespace>:<username>".
  [[nodiscard]] std::string Identity() const;
  // The groups every ServiceAccount belongs to, in the order the API server lists them.
  [[nodiscard]] std::vector<std::string> Groups() const;

  bool operator==(const AccountRef&) const = default;
};

}  // namespace tessary::service
