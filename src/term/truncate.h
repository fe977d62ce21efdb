#pragma once

#include <string>
#include <string_view>

namespace tessary::term {

// Cuts each line of text to at most `width` cells. A line that fits is left
// as it is; a longer one keeps as many whole grapheme clusters as fit before
// `tail`, then the tail (in the styling in force there). Escape sequences
// before the cut are kept and a styled cut is closed with a reset, so styling
// never leaks past the line. A tail wider than `width` is left out.
[[nodiscard]] std::string Truncate(std::string_view text, int width, std::string_view tail = "…");

// The cells [from, to) of one line, with the styling in force at `from`
// reopened and closed again at the end. A wide character cut by either edge
// leaves blanks in the cells of it that fall inside. The result is narrower
// than to − from only when the line ends first.
[[nodiscard]] std::string CutCells(std::string_view line, int from, int to);

}  // namespace tessary::term
