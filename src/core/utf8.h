#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary {

// The code point that stands for every byte of invalid UTF-8.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// One decoded code point. `valid` is false for a byte that does not start a
// well-formed sequence (then `length` is 1 and `cp` is kReplacementChar), so
// each byte of an invalid sequence is reported on its own; `truncated` also
// marks a sequence cut off by the end of the text, which more input may
// complete. Overlong forms, surrogates and values past U+10FFFF are invalid.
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

// The number of code points in text, each invalid byte counting as one.
[[nodiscard]] std::size_t RuneCount(std::string_view text);

}  // namespace tessary
