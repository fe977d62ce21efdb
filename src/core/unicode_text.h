#pragma once

#include <string_view>

namespace tessary {

// True for characters with the Unicode White_Space property (tab, line feed,
// space, NEL, no-break space, ideographic space, …).
[[nodiscard]] bool IsUnicodeSpace(char32_t c);

// The text without leading and trailing Unicode white space. An invalid byte
// is not space, so trimming stops at it.
[[nodiscard]] std::string_view TrimUnicodeSpace(std::string_view text);

// The text without leading and trailing space, tab, carriage return and line feed.
[[nodiscard]] std::string_view TrimAsciiSpace(std::string_view text);

}  // namespace tessary
