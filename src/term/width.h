#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "term/break_cursor.h"

namespace tessary::term {

// Terminal cells taken by one code point: 0 for controls, combining marks,
// format characters and Hangul medial and final jamo; 2 for East Asian Wide
// and Fullwidth characters and for emoji shown as emoji by default; 1 for
// everything else, East Asian Ambiguous characters included.
[[nodiscard]] int CodepointWidth(char32_t cp);

// Cells taken by one grapheme cluster: the widest of its code points, so a
// base with combining marks takes the base's width and an emoji ZWJ sequence
// or flag takes 2; a variation selector 16 makes an emoji-capable base 2
// wide, a variation selector 15 makes it 1 wide.
[[nodiscard]] int ClusterWidth(std::string_view cluster);

// Walks plain text (no escape handling) one extended grapheme cluster at a
// time. Runs of ASCII are split without asking ICU.
class GraphemeIterator {
 public:
  explicit GraphemeIterator(std::string_view text) : text_(text) {}

  // Sets *cluster to the next cluster; false at the end of the text.
  bool Next(std::string_view* cluster);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::optional<detail::BreakCursor> icu_;
};

// Cells the text takes on one line: the sum of its clusters' widths. Escape
// sequences take none; so do line breaks and other controls.
[[nodiscard]] int StringWidth(std::string_view text);

// Cells of the widest line of a block of text.
[[nodiscard]] int BlockWidth(std::string_view text);

// Lines in a block of text: one more than its line breaks.
[[nodiscard]] int BlockHeight(std::string_view text);

}  // namespace tessary::term
