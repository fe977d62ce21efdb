#include "term/sanitize.h"

#include "term/ansi.h"
#include "term/utf8.h"

namespace tessary::term {

std::string Sanitize(std::string_view text, SanitizeKeep keep) {
  const bool keep_layout = keep == SanitizeKeep::kLineBreaksAndTabs;
  std::string out;
  out.reserve(text.size());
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
      AppendUtf8(out, kReplacementChar);
      continue;
    }
    const char32_t cp = ch.cp;
    if (cp == '\n' || cp == '\t') {
      if (keep_layout) {
        out.push_back(static_cast<char>(cp));
      }
      continue;
    }
    if (cp == '\r') {
      if (keep_layout) {
        out.push_back('\n');
        if (i < text.size() && text[i] == '\n') {
          ++i;
        }
      }
      continue;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      continue;
    }
    out.append(text.substr(i - ch.length, ch.length));
  }
  return out;
}

}  // namespace tessary::term
