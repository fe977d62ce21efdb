#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/utf8.h"

namespace tessary {

// Appends `prefix` and `value` as `digits` lowercase hex digits ("\\x1b").
void AppendHexEscape(std::string& out, std::string_view prefix, unsigned value, int digits);

// Appends the backslash escape of `c` ("\\n", "\\\"", "\\\\", …) and
// returns true when `c` is one of the characters of `which`; returns false
// and appends nothing otherwise.
bool AppendBackslashEscape(std::string& out, char32_t c, std::string_view which);

// The loop every escaper shares: `text` decoded as UTF-8, each character
// given to `escape(out, c)`, which appends its escaped form and returns true,
// or returns false to keep the character's own bytes; each byte that is not
// valid UTF-8 goes to `invalid(out, byte)`.
template <typename EscapeChar, typename EscapeByte>
void AppendEscaped(std::string& out, std::string_view text, EscapeChar&& escape, EscapeByte&& invalid) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char ch = DecodeUtf8(text, i);
    const std::size_t start = i;
    i += ch.length;
    if (!ch.valid) {
      invalid(out, static_cast<unsigned char>(text[start]));
    } else if (!escape(out, ch.cp)) {
      out.append(text.substr(start, ch.length));
    }
  }
}

// Text from outside (kubeconfigs, the cluster, files, plugins) made safe to
// print as one value inside a line: line feed, carriage return and tab as
// \n \r \t, other C0 controls, DEL and invalid UTF-8 bytes as \xHH, C1
// controls and the bidirectional controls (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) as \uHHHH, and every other character that
// draws nothing (InvisibleFilter: zero-width and format characters, soft
// hyphen, fillers, tags, line and paragraph separators) as \uHHHH or
// \UHHHHHHHH, while emoji sequences keep their joiners and selectors.
// Everything else, the backslash included, stays as it is, so escaping twice
// changes nothing more.
std::string EscapeControls(std::string_view text);

// As EscapeControls, but line feeds stay: for a message of our own whose
// outside values were escaped where they were formatted.
std::string EscapeControlsKeepingLines(std::string_view text);

// At most `max_bytes` of `text`, cut at a character boundary and marked
// "… (truncated)" when anything was cut.
std::string Truncate(std::string_view text, std::size_t max_bytes);

}  // namespace tessary
