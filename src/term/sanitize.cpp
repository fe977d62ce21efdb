/*
 * Walks the text once, left to right: each step tries an escape sequence first, then decodes one
 * character and drops it, rewrites it or copies its bytes. The invisible filter is carried along
 * the walk, so characters must reach it in text order.
 */
#include "term/sanitize.h"

#include "core/invisible.h"
#include "term/ansi.h"
#include "term/utf8.h"

namespace tessary::term {
namespace {

// The character that starts at text[pos]; 0 at the end, at an escape
// sequence or at an invalid byte.
char32_t NextChar(std::string_view text, std::size_t pos) {
  // An escape sequence hides what follows it: before "\x1b[0m" the answer is 0, not the character
  // behind the sequence.
  if (pos >= text.size() || ScanEscape(text, pos).length > 0) {
    return 0;
  }
  const Utf8Char ch = DecodeUtf8(text, pos);
  return ch.valid ? ch.cp : 0;
}

}  // namespace

std::string Sanitize(std::string_view text, SanitizeKeep keep, SanitizeInvisible invisible_chars) {
  const bool keep_layout = keep == SanitizeKeep::kLineBreaksAndTabs;
  std::string out;
  out.reserve(text.size());
  InvisibleFilter invisible;
  std::size_t i = 0;
  while (i < text.size()) {
    const EscapeSpan esc = ScanEscape(text, i);
    if (esc.length > 0) {
      i += esc.length;
      continue;
    }
    const Utf8Char ch = DecodeUtf8(text, i);
    i += ch.length;
    if (!ch.valid) {
      (void)invisible.Hides(kReplacementChar, 0);  // no character: it ends any emoji sequence
      AppendUtf8(out, kReplacementChar);
      continue;
    }
    const char32_t cp = ch.cp;
    if (invisible_chars == SanitizeInvisible::kEscape && invisible.Hides(cp, NextChar(text, i))) {
      AppendUnicodeEscape(out, cp);
      continue;
    }
    if (cp == '\n' || cp == '\t') {
      if (keep_layout) {
        out.push_back(static_cast<char>(cp));
      }
      continue;
    }
    if (cp == '\r') {
      if (keep_layout) {
        out.push_back('\n');
        // Takes the second half of "\r\n" here, so "a\r\nb" becomes "a\nb" with one break, not
        // two.
        if (i < text.size() && text[i] == '\n') {
          ++i;
        }
      }
      continue;
    }
    // Tested on the decoded character, not on bytes: É is C3 89, and its byte 89 alone would pass
    // for a C1 control.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      continue;
    }
    out.append(text.substr(i - ch.length, ch.length));
  }
  return out;
}

}  // namespace tessary::term
