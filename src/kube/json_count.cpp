#include "kube/json_count.h"

namespace tessary::kube {
namespace {

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::size_t CountJsonValues(std::string_view text, std::size_t limit) {
  std::size_t count = 1;  // the root
  for (std::size_t i = 0; i < text.size() && count <= limit; ++i) {
    const char c = text[i];
    if (c == '"') {
      // Skip the string; a backslash takes the character after it along.
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') {
          ++i;
        }
      }
    } else if (c == ',') {
      ++count;  // one more element or member after the first
    } else if (c == '[' || c == '{') {
      std::size_t next = i + 1;
      while (next < text.size() && IsJsonSpace(text[next])) {
        ++next;
      }
      if (next < text.size() && text[next] != ']' && text[next] != '}') {
        ++count;  // the first element or member
      }
    }
  }
  return count;
}

}  // namespace tessary::kube
