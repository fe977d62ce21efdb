#pragma once

#include <string>

#include "core/error.h"

namespace tessary::service {

// One API operation whose permission is checked for an account.
struct Operation {
  std::string namespace_name;  // target namespace; empty for cluster-scoped resources and all namespaces
  std::string group;           // API group; empty for the core group
  std::string resource;        // resource, or resource/subresource such as pods/log
  std::string verb;            // get, list, watch, create, update, patch, delete, deletecollection, …
  std::string name;            // optional object name

  // Succeeds when a non-empty Namespace is a DNS-1123 label, Resource and
  // Verb are not blank, and Resource holds at most one "/" and neither begins
  // nor ends with one. The verb may be any word and the group any text.
  Error Validate() const;

  bool operator==(const Operation&) const = default;
};

}  // namespace tessary::service
