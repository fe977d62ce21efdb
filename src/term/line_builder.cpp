/*
 * Builds wrapped lines from cells, keeping the visible width, the cluster count and the SGR state
 * in step. Add collects cells, Break turns them into a finished line and starts the next, and
 * FinishLines or Finish closes the last one.
 */
#include "term/line_builder.h"

namespace tessary::term::detail {

void LineBuilder::Add(const Cell& cell) {
  cells_.push_back(cell);
  // Escapes take no cells, so they change only the SGR state.
  if (cell.escape) {
    sgr_.Apply(cell.text);
  } else {
    width_ += cell.width;
    ++clusters_;
  }
}

int LineBuilder::ContentWidth() const {
  int trailing = 0;
  // An index, not std::views::reverse: clang 14 cannot compile that view
  // over libstdc++ 12's ranges, and the fuzz build uses clang.
  for (std::size_t i = cells_.size(); i-- > 0;) {
    const Cell& cell = cells_[i];
    if (cell.escape) {
      continue;
    }
    if (!IsBlank(cell.text)) {
      break;
    }
    trailing += cell.width;
  }
  return width_ - trailing;
}

// With 12 cells, the last three of them one-cell blanks, and keep_width 10, two blanks go and one
// stays.
void LineBuilder::Trim(int keep_width) {
  // Walk back over trailing blanks, removing them (escapes among them stay).
  std::vector<Cell> kept_escapes;
  while (!cells_.empty() && width_ > keep_width) {
    const Cell& last = cells_.back();
    if (last.escape) {
      kept_escapes.push_back(last);
      cells_.pop_back();
      continue;
    }
    if (!IsBlank(last.text)) {
      break;
    }
    width_ -= last.width;
    --clusters_;
    cells_.pop_back();
  }
  // The escapes were collected from back to front, so reverse iterators restore their order;
  // losing one would put the text out of step with sgr_.
  cells_.insert(cells_.end(), kept_escapes.rbegin(), kept_escapes.rend());
}

void LineBuilder::Break(bool trim) {
  if (trim) {
    Trim(0);
  }
  std::string line = reopen_;
  for (const Cell& c : cells_) {
    line.append(c.text);
  }
  if (sgr_.Styled()) {
    line.append(kSgrReset);
  }
  lines_.push_back(std::move(line));
  // sgr_ is kept across the break, as its state opens the next line.
  reopen_ = sgr_.Active();
  cells_.clear();
  width_ = 0;
  clusters_ = 0;
}

void LineBuilder::TrimOverflow(int width) { Trim(width); }

std::vector<std::string> LineBuilder::FinishLines() {
  std::string line = reopen_;
  for (const Cell& c : cells_) {
    line.append(c.text);
  }
  // The reset is added only if this line began with reopened sequences; styling first set on it
  // stays as the text had it.
  if (!reopen_.empty() && sgr_.Styled()) {
    line.append(kSgrReset);
  }
  lines_.push_back(std::move(line));
  // Moves the lines out, so this is the builder's last call.
  return std::move(lines_);
}

std::string LineBuilder::Finish() {
  const std::vector<std::string> lines = FinishLines();
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      out.push_back('\n');
    }
    out.append(lines[i]);
  }
  return out;
}

}  // namespace tessary::term::detail
