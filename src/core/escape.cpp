#include "core/escape.h"

#include <cstdint>
#include <cstdio>

#include "core/invisible.h"

namespace tessary {

namespace {

bool IsBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// The character that starts at text[pos], or 0 at the end or at an invalid byte.
char32_t CharAt(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) {
    return 0;
  }
  const Utf8Char ch = DecodeUtf8(text, pos);
  return ch.valid ? ch.cp : 0;
}

// Appends the escape of `c` and returns true, or returns false to keep it.
bool AppendControlEscape(std::string& out, char32_t c, bool keepLines) {
  if (c == '\n' && keepLines) {
    return false;
  }
  if (AppendBackslashEscape(out, c, "\n\r\t")) {
    return true;
  }
  if (c < 0x20 || c == 0x7F) {
    AppendHexEscape(out, "\\x", static_cast<unsigned>(c), 2);
  } else if ((c >= 0x80 && c <= 0x9F) || IsBidiControl(c)) {
    AppendHexEscape(out, "\\u", static_cast<unsigned>(c), 4);
  } else {
    return false;
  }
  return true;
}

std::string Escape(std::string_view text, bool keepLines) {
  std::string out;
  out.reserve(text.size());
  InvisibleFilter invisible;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char ch = DecodeUtf8(text, i);
    const std::size_t start = i;
    i += ch.length;
    // An invalid byte is no character: it ends any emoji sequence.
    const bool hidden = invisible.Hides(ch.valid ? ch.cp : kReplacementChar, CharAt(text, i));
    if (!ch.valid) {
      AppendHexEscape(out, "\\x", static_cast<unsigned char>(text[start]), 2);
    } else if (!AppendControlEscape(out, ch.cp, keepLines)) {
      if (hidden) {
        AppendUnicodeEscape(out, ch.cp);
      } else {
        out.append(text.substr(start, ch.length));
      }
    }
  }
  return out;
}

}  // namespace

bool AppendBackslashEscape(std::string& out, char32_t c, std::string_view which) {
  if (c >= 0x80 || which.find(static_cast<char>(c)) == std::string_view::npos) {
    return false;
  }
  out += '\\';
  switch (c) {
    case '\a':
      out += 'a';
      break;
    case '\b':
      out += 'b';
      break;
    case '\f':
      out += 'f';
      break;
    case '\n':
      out += 'n';
      break;
    case '\r':
      out += 'r';
      break;
    case '\t':
      out += 't';
      break;
    case '\v':
      out += 'v';
      break;
    default:  // '"', '\\' and other printable characters stand for themselves
      out += static_cast<char>(c);
      break;
  }
  return true;
}

void AppendHexEscape(std::string& out, std::string_view prefix, unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", digits, value);
  out += prefix;
  out += buf;
}

std::string EscapeControls(std::string_view text) { return Escape(text, false); }

std::string EscapeControlsKeepingLines(std::string_view text) { return Escape(text, true); }

std::string Truncate(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) {
    return std::string(text);
  }
  std::size_t cut = max_bytes;
  // Back up over continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return std::string(text.substr(0, cut)) + "\u2026 (truncated)";
}

}  // namespace tessary
