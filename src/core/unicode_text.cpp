#include "core/unicode_text.h"

#include <unicode/uchar.h>

#include "core/utf8.h"

namespace tessary {

bool IsUnicodeSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

std::string_view TrimUnicodeSpace(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char ch = DecodeUtf8(text, begin);
    if (!ch.valid || !IsUnicodeSpace(ch.cp)) {
      break;
    }
    begin += ch.length;
  }
  // Decoding runs forward only; every white space character starts with a
  // byte that no sequence before it can swallow, so the last non-space end
  // found this way is the one a backward scan would find.
  size_t end = begin;
  for (size_t i = begin; i < text.size();) {
    const Utf8Char ch = DecodeUtf8(text, i);
    i += ch.length;
    if (!ch.valid || !IsUnicodeSpace(ch.cp)) {
      end = i;
    }
  }
  return text.substr(begin, end - begin);
}

std::string_view TrimAsciiSpace(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace tessary
