#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "term/cells.h"

namespace tessary::term {

// Wraps each line of text to `width` cells (at least 1) at Unicode
// line-break opportunities: after blanks and hyphens, between Han and kana
// characters, never before closing punctuation. The blanks at a break are
// dropped; a word wider than `width` is cut between grapheme clusters. A line
// that already fits is left as it is. Escape sequences take no width and
// styling continues on the next line.
[[nodiscard]] std::string Wrap(std::string_view text, int width);

// Cuts each line of text into pieces of at most `width` cells (at least 1)
// between grapheme clusters, keeping blanks. A cluster wider than `width`
// gets a line of its own.
[[nodiscard]] std::string HardWrap(std::string_view text, int width);

namespace detail {

// The cells of one line grouped into runs that end at line-break
// opportunities; an escape goes with the run of the cluster after it.
struct LineBreakRuns {
  explicit LineBreakRuns(std::string_view line);
  [[nodiscard]] std::size_t size() const { return starts.size(); }
  [[nodiscard]] std::span<const Cell> operator[](std::size_t i) const {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : cells.size();
    return std::span<const Cell>(cells).subspan(starts[i], end - starts[i]);
  }
  std::vector<Cell> cells;
  std::vector<std::size_t> starts;  // index in cells where each run begins
};

// Calls fn(line) for each line of text (split at "\n").
template <typename F>
void ForEachLine(std::string_view text, F&& fn) {
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    fn(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) {
      return;
    }
    start = nl + 1;
  }
}

}  // namespace detail
}  // namespace tessary::term
