#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tui/theme.h"

namespace tessary::tui {

// The text with control characters other than line breaks and tabs removed,
// Han text made breakable, word-wrapped to `width` cells (at least 1); every
// line is padded with blanks to exactly that width.
[[nodiscard]] std::string Wrapped(std::string_view text, int width);

// wrapped(text, width) as its lines, measured once.
struct WrappedLines {
  std::vector<std::string> lines;
  int widest = 0;     // cells of the widest line
  bool even = true;   // every line as wide as the widest
  bool plain = true;  // no tab and no carriage return in any line
};

// The lines of wrapped(text, width). Long texts are kept with their width, so
// a body drawn again while only its scroll position moves shares them.
[[nodiscard]] std::shared_ptr<const WrappedLines> WrappedShared(std::string_view text, int width);

// Text without Han characters unchanged; otherwise rebuilt so that an
// ordinary word wrap to `width` breaks sentences that have no blanks.
[[nodiscard]] std::string WrapChinese(std::string_view text, int width);

// The text (one trailing line break dropped) in a rounded box max(width, 1)
// cells wide with one line and two columns of padding; the border is in the
// accent colour when highlighted, else in the border colour.
[[nodiscard]] std::string Box(std::string_view text, int width, bool highlighted, const Theme& colours);

// Exactly `count` lines, each cut or padded with blanks to `width` cells.
[[nodiscard]] std::string PadViewLines(std::string_view text, int width, int count);

// The line with `insert` drawn over it from cell `column`; the result is
// never wider than `width`.
[[nodiscard]] std::string SpliceLine(std::string_view line, std::string_view insert, int column, int width);

// `overlay` drawn centred over `base`, which is first made exactly
// width × height cells (both at least 1).
[[nodiscard]] std::string OverlayCenter(std::string_view base, std::string_view overlay, int width,
                                        int height);

// "─" repeated `width` times.
[[nodiscard]] std::string Rule(int width);

// The lines joined by line breaks, with none after the last.
[[nodiscard]] std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace tessary::tui
