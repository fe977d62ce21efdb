#pragma once

#include <string>
#include <string_view>

namespace tessary {

// Escapes a query value: ASCII letters, digits, "-", "_", ".", "~" stay, a
// space becomes "+", every other byte "%XX" with uppercase hex digits.
[[nodiscard]] std::string QueryEscape(std::string_view value);

// Escapes one path segment: unreserved characters and the sub-delimiters
// allowed in a path stay, "/" and everything else become "%XX".
[[nodiscard]] std::string PathEscape(std::string_view segment);

}  // namespace tessary
