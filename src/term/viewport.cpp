#include "term/viewport.h"

#include <algorithm>

#include "term/truncate.h"
#include "term/width.h"
#include "term/wrap.h"

namespace tessary::term {

void Viewport::SetSize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  SetYOffset(offset_);
}

void Viewport::SetContent(std::string_view content) {
  lines_.clear();
  detail::ForEachLine(content, [&](std::string_view line) { lines_.emplace_back(line); });
  SetYOffset(offset_);
}

int Viewport::MaxYOffset() const { return std::max(TotalLines() - height_, 0); }

void Viewport::SetYOffset(int offset) { offset_ = std::clamp(offset, 0, MaxYOffset()); }

std::string Viewport::View() const {
  std::string out;
  for (int row = 0; row < height_; ++row) {
    if (row > 0) {
      out.push_back('\n');
    }
    const int index = offset_ + row;
    std::string line =
        index < TotalLines() ? CutCells(lines_[static_cast<std::size_t>(index)], 0, width_) : "";
    const int used = StringWidth(line);
    line.append(static_cast<std::size_t>(std::max(width_ - used, 0)), ' ');
    out.append(line);
  }
  return out;
}

}  // namespace tessary::term
