#pragma once

#include <string_view>

#include "core/error.h"

namespace tessary::service {

// Succeeds when `name` is a DNS-1123 label (at most 63 characters of
// lowercase ASCII letters, digits and "-", starting and ending with a letter
// or digit). Otherwise the error quotes the name and lists the problems in the
// Kubernetes client's wording, joined by "; ".
Error ValidateName(std::string_view name);

}  // namespace tessary::service
