/*
 * Shortens styled text by the cells it takes on screen rather than by bytes. Both public functions
 * walk a line with CellIterator while an SgrState follows its escapes, and append a reset if
 * styling is still active where the cut ends. Truncate splits its text at line breaks and measures
 * the tail once for all lines; CutCells takes a single line and a range.
 */
#include "term/truncate.h"

#include <algorithm>

#include "term/ansi.h"
#include "term/cells.h"
#include "term/width.h"

namespace tessary::term {
namespace {

std::string TruncateLine(std::string_view line, int width, std::string_view tail, int tail_width) {
  if (StringWidth(line) <= width) {
    return std::string(line);
  }
  if (tail_width > width) {
    tail = {};
    tail_width = 0;
  }
  // With width 10 and a one-cell tail, limit is 9: twelve ASCII letters become nine plus the tail.
  const int limit = width - tail_width;
  std::string out;
  SgrState sgr;
  int used = 0;
  CellIterator it(line);
  Cell cell;
  while (it.Next(&cell)) {
    if (cell.escape) {
      sgr.Apply(cell.text);
      out.append(cell.text);
      continue;
    }
    // Stopping here, not skipping, keeps a later, narrower cluster from slipping in after a wide
    // one that did not fit.
    if (used + cell.width > limit) {
      break;
    }
    out.append(cell.text);
    used += cell.width;
  }
  out.append(tail);
  if (sgr.Styled()) {
    out.append(kSgrReset);
  }
  return out;
}

}  // namespace

std::string Truncate(std::string_view text, int width, std::string_view tail) {
  width = std::max(width, 0);
  const int tail_width = StringWidth(tail);
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    const std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    out.append(TruncateLine(line, width, tail, tail_width));
    if (nl == std::string_view::npos) {
      return out;
    }
    out.push_back('\n');
    start = nl + 1;
  }
}

std::string CutCells(std::string_view line, int from, int to) {
  from = std::max(from, 0);
  std::string out;
  if (to <= from) {
    return out;
  }
  SgrState sgr;
  bool opened = false;
  int pos = 0;
  // Escapes before the range are only recorded; the first kept cluster writes their combined
  // effect once, and later escapes are copied as they come.
  auto open = [&] {
    if (!opened) {
      out.append(sgr.Active());
      opened = true;
    }
  };
  CellIterator it(line);
  Cell cell;
  while (it.Next(&cell) && pos < to) {
    if (cell.escape) {
      sgr.Apply(cell.text);
      if (opened) {
        out.append(cell.text);
      }
      continue;
    }
    const int start = pos;
    const int end = pos + cell.width;
    pos = end;
    // A zero-width cluster sitting exactly at `from` also has end == from, so it needs the
    // exception to be kept.
    if (end <= from && !(cell.width == 0 && start == from)) {
      continue;
    }
    open();
    // For the range 1 to 3 over two wide characters at cells 0–2 and 2–4, each sticks out and
    // leaves one blank.
    if (start >= from && end <= to) {
      out.append(cell.text);
    } else {
      // A wide character sticking out of the range: blank the part inside.
      out.append(static_cast<std::size_t>(std::min(end, to) - std::max(start, from)), ' ');
    }
  }
  if (opened && sgr.Styled()) {
    out.append(kSgrReset);
  }
  return out;
}

}  // namespace tessary::term
