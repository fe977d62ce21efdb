#include "cli/table_cell.h"

#include "core/escape.h"
#include "core/utf8.h"

namespace tessary::cli {

std::string TableCell(std::string_view text) {
  std::string escaped = EscapeControls(text);
  if (escaped.size() <= kMaxTableCellChars || RuneCount(escaped) <= kMaxTableCellChars) {
    return escaped;
  }
  // Escaped text is valid UTF-8, so every character is whole.
  std::size_t end = 0;
  for (std::size_t kept = 0; kept + 1 < kMaxTableCellChars; ++kept) {
    end += DecodeUtf8(escaped, end).length;
  }
  escaped.resize(end);
  escaped += "\u2026";
  return escaped;
}

}  // namespace tessary::cli
