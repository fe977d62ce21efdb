/*
 * Decodes, encodes and counts UTF-8. DecodeUtf8 holds all the validity rules, and RuneCount steps
 * through text by the lengths it returns.
 */
#include "core/utf8.h"

namespace tessary {
namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

Utf8Char DecodeUtf8(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    return {b0, 1, true, false};
  }
  // The lead byte gives the number of continuation bytes, its own payload bits and the smallest
  // value that length may encode. 0xC0, 0xC1 and 0xF5 upwards can never start a valid sequence and
  // fall to the last branch.
  std::size_t need = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacementChar, 1, false, false};
  }
  for (std::size_t i = 1; i <= need; ++i) {
    // Reached only if every byte so far fitted, so E2 82 at the end is truncated, while E2 41 is
    // plainly invalid.
    if (pos + i >= text.size()) {
      return {kReplacementChar, 1, false, true};
    }
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if (!IsContinuation(b)) {
      return {kReplacementChar, 1, false, false};
    }
    // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Catches what the lead byte alone cannot: E0 80 80 is overlong, ED A0 80 a surrogate, F4 90 80
  // 80 past the last code point.
  if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    return {kReplacementChar, 1, false, false};
  }
  return {cp, need + 1, true, false};
}

// The inverse of DecodeUtf8: 0x20AC is written as E2 82 AC. It does not check for surrogates or an
// upper limit, so the caller must pass a valid code point.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t RuneCount(std::string_view text) {
  std::size_t count = 0;
  // The length is at least 1 even for an invalid byte, so the loop always moves on.
  for (std::size_t i = 0; i < text.size(); i += DecodeUtf8(text, i).length) {
    ++count;
  }
  return count;
}

}  // namespace tessary
