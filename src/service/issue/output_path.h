#pragma once

#include <string>
#include <string_view>

#include "core/expected.h"

namespace tessary::service {

// The user's home directory from HOME; an error when it is unset, empty or
// not absolute.
[[nodiscard]] Expected<std::string> DefaultOutputDirectory();

// The home directory joined with "<username>.<cluster>.kubeconfig", the
// cluster name query-escaped ("cluster" when empty).
[[nodiscard]] Expected<std::string> DefaultOutputPath(std::string_view username, std::string_view cluster);

}  // namespace tessary::service
