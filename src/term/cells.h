#pragma once

#include <optional>
#include <string_view>

#include "term/width.h"

namespace tessary::term {

// One piece of terminal text: an escape sequence (no width) or a grapheme cluster.
struct Cell {
  std::string_view text;
  int width;
  bool escape;
};

// Walks text as the terminal sees it: escape sequences and grapheme clusters
// in order, with the cells each cluster takes. Every function that measures,
// cuts or wraps goes through it, so escape sequences never count as width.
class CellIterator {
 public:
  explicit CellIterator(std::string_view text) : text_(text) {}

  // Sets *cell to the next piece; false at the end of the text.
  bool Next(Cell* cell);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;  // start of the part not yet split into runs
  std::optional<GraphemeIterator> run_;
};

// True for the blanks that wrapping drops at the end of a line.
[[nodiscard]] inline bool IsBlank(std::string_view cluster) { return cluster == " " || cluster == "\t"; }

}  // namespace tessary::term
