#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::term {

// The code point that replaces every byte of invalid UTF-8.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// One decoded code point. `valid` is false for a byte that does not start a
// well-formed sequence (then `length` is 1 and `cp` is kReplacementChar) and
// for a sequence cut off by the end of the text (`truncated` is then set).
struct Utf8Char {
  char32_t cp;
  std::size_t length;
  bool valid;
  bool truncated;
};

// Decodes the code point that starts at text[pos]; pos must be inside text.
[[nodiscard]] Utf8Char DecodeUtf8(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of cp.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace tessary::term
