/*
 * Trims white space from both ends of UTF-8 text, one code point at a time, and returns a view
 * into the caller's bytes.
 */
#include "service/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tessary::service {

bool IsUnicodeSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

std::string_view TrimUnicodeSpace(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    // U8_NEXT gives a negative value for malformed UTF-8; trimming stops there and keeps those
    // bytes.
    if (c < 0 || !IsUnicodeSpace(static_cast<char32_t>(c))) {
      break;
    }
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c = 0;
    // Stepping back is bounded by begin, so the two scans cannot cross.
    U8_PREV(bytes, begin, previous, c);
    if (c < 0 || !IsUnicodeSpace(static_cast<char32_t>(c))) {
      break;
    }
    end = previous;
  }
  return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

}  // namespace tessary::service
