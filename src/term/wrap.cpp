/*
 * Breaks text into lines by cell width. Both wrappers split their input with ForEachLine and feed
 * cells to one LineBuilder that spans all input lines. Wrap places whole runs from LineBreakRuns
 * and cuts inside a run only when it does not fit; HardWrap decides cell by cell.
 */
#include "term/wrap.h"

#include <algorithm>

#include "term/ansi.h"
#include "term/break_cursor.h"
#include "term/line_builder.h"

namespace tessary::term {
namespace detail {

// Breaks are found in the text without escapes, then mapped back by counting the bytes of the
// clusters passed. "ab cd" has a break at byte 3, so the runs are "ab " and "cd". An empty line
// still yields one run, with no cells.
LineBreakRuns::LineBreakRuns(std::string_view line) {
  const std::string plain = StripEscapes(line);
  BreakCursor breaks(BreakKind::kLine, plain);
  std::size_t next_break = breaks.Following(0);
  std::size_t offset = 0;   // bytes of plain text passed so far
  std::size_t pending = 0;  // escapes since the last cluster
  starts.push_back(0);
  CellIterator it(line);
  Cell cell;
  while (it.Next(&cell)) {
    if (cell.escape) {
      cells.push_back(cell);
      ++pending;
      continue;
    }
    // A break inside a cluster is passed over here, so it never starts a run.
    while (next_break < offset) {
      next_break = breaks.Following(next_break);
    }
    // With one escape between "ab " and "cd", cells holds 4 entries when "c" arrives, and 4 − 1
    // starts the run at the escape.
    const std::size_t first = cells.size() - pending;  // this cluster's escapes begin here
    if (offset > 0 && offset == next_break && first > starts.back()) {
      starts.push_back(first);
    }
    offset += cell.text.size();
    cells.push_back(cell);
    pending = 0;
  }
}

}  // namespace detail

namespace {

struct RunWidths {
  int content;  // without trailing blanks
  int total;
};

// Only blanks at the end count as trailing, since any other cluster resets the count: "a b  " has
// total 5 and content 3.
RunWidths Measure(std::span<const Cell> run) {
  RunWidths w{0, 0};
  int trailing = 0;
  for (const Cell& c : run) {
    if (c.escape) {
      continue;
    }
    w.total += c.width;
    trailing = IsBlank(c.text) ? trailing + c.width : 0;
  }
  w.content = w.total - trailing;
  return w;
}

void WrapLine(std::string_view line, int width, detail::LineBuilder& out) {
  if (StringWidth(line) <= width) {
    CellIterator it(line);
    Cell cell;
    while (it.Next(&cell)) {
      out.Add(cell);
    }
    return;
  }
  const detail::LineBreakRuns runs(line);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::span<const Cell> run = runs[r];
    const RunWidths w = Measure(run);
    // Comparing content, not total, lets a run's trailing blanks hang past the width instead of
    // pushing its word to the next line.
    if (out.Width() + w.content > width && out.ContentWidth() > 0) {
      out.Break(/*trim=*/true);
    }
    if (out.Width() + w.content <= width) {
      for (const Cell& c : run) {
        out.Add(c);
      }
      continue;
    }
    // A word longer than the room left: cut it between clusters.
    for (const Cell& c : run) {
      // The check for an empty line lets a cluster wider than `width` be placed at all, without an
      // empty line before it.
      if (!c.escape && out.Width() + c.width > width && !out.Empty()) {
        out.Break(/*trim=*/true);
      }
      out.Add(c);
    }
  }
  // The last run may have left blanks beyond the width, and no trimming break follows it here.
  out.TrimOverflow(width);
}

}  // namespace

std::string Wrap(std::string_view text, int width) {
  width = std::max(width, 1);
  detail::LineBuilder out;
  bool first = true;
  detail::ForEachLine(text, [&](std::string_view line) {
    // Breaking before each line but the first keeps the input's own line breaks without adding one
    // at the end.
    if (!first) {
      out.Break(/*trim=*/false);
    }
    first = false;
    WrapLine(line, width, out);
  });
  return out.Finish();
}

std::string HardWrap(std::string_view text, int width) {
  width = std::max(width, 1);
  detail::LineBuilder out;
  bool first = true;
  detail::ForEachLine(text, [&](std::string_view line) {
    if (!first) {
      out.Break(/*trim=*/false);
    }
    first = false;
    CellIterator it(line);
    Cell cell;
    while (it.Next(&cell)) {
      // At width 3, "abcd efg" becomes "abc", "d e" and "fg": the blank counts like any other
      // cell.
      if (!cell.escape && out.Width() + cell.width > width && !out.Empty()) {
        out.Break(/*trim=*/false);
      }
      out.Add(cell);
    }
  });
  return out.Finish();
}

}  // namespace tessary::term
