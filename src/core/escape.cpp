#include "core/escape.h"

#include <cstdint>
#include <cstdio>

#include "core/utf8.h"

namespace tessary {

namespace {

void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*x", prefix, digits, value);
  out += buf;
}

bool IsBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

std::string Escape(std::string_view text, bool keepLines) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Utf8Char ch = DecodeUtf8(text, i);
    const size_t start = i;
    i += ch.length;
    if (!ch.valid) {
      AppendHex(out, "\\x", static_cast<unsigned char>(text[start]), 2);
      continue;
    }
    const char32_t c = ch.cp;
    switch (c) {
      case '\n':
        out += keepLines ? "\n" : "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      AppendHex(out, "\\x", static_cast<unsigned>(c), 2);
    } else if ((c >= 0x80 && c <= 0x9F) || IsBidiControl(c)) {
      AppendHex(out, "\\u", static_cast<unsigned>(c), 4);
    } else {
      out.append(text.substr(start, ch.length));
    }
  }
  return out;
}

}  // namespace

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
