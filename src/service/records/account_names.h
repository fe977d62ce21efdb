#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"

namespace tessary::service {

// Account names typed as a list: fields separated by runs of Unicode white
// space, "," or U+FF0C. Each must pass ValidateName (the first failure is
// returned); later duplicates are dropped, first occurrences keep their order.
[[nodiscard]] Expected<std::vector<std::string>> ParseAccountNames(std::string_view text);

}  // namespace tessary::service
