/*
 * Percent-encodes text for URLs, byte by byte, so a multi-byte UTF-8 character becomes several
 * "%XX" groups. Both escapers share the unreserved set and the hex writer and differ in what else
 * they let through.
 */
#include "core/url_escape.h"

namespace tessary {
namespace {

bool IsUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// Takes an unsigned char so that bytes from 0x80 up give indexes 0 to 15: 0xE9 becomes "%E9".
void AppendHex(std::string* out, unsigned char c) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  *out += '%';
  *out += kHex[c >> 4];
  *out += kHex[c & 15];
}

}  // namespace

std::string QueryEscape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    if (IsUnreserved(c)) {
      out += c;
    } else if (c == ' ') {
      // A literal "+" falls to the branch below and becomes "%2B", so the two stay distinct.
      out += '+';
    } else {
      AppendHex(&out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

std::string PathEscape(std::string_view segment) {
  // "+" stays itself in a path, and a space becomes "%20".
  constexpr std::string_view kAllowed = "!$&'()*+,;=:@";
  std::string out;
  out.reserve(segment.size());
  for (const char c : segment) {
    if (IsUnreserved(c) || kAllowed.find(c) != std::string_view::npos) {
      out += c;
    } else {
      AppendHex(&out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

}  // namespace tessary
