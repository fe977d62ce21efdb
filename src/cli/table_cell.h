#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::cli {

// Widest cell a table prints, in characters, the measure the column writer
// pads by: one outside value cannot widen a whole column beyond it.
inline constexpr std::size_t kMaxTableCellChars = 256;

// `text` from outside as one table cell: escaped (EscapeControls) so it cannot
// start a cell or a row of its own, then cut to kMaxTableCellChars characters,
// the last of them "…", when it is longer.
[[nodiscard]] std::string TableCell(std::string_view text);

}  // namespace tessary::cli
