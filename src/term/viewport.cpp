/*
 * Shows a window of rows over lines that a callback supplies. SetContent splits its text and
 * passes SetLines a callback over the result, so both sources share one path. Changes of size or
 * line count send the offset through SetYOffset again, so View starts from a clamped offset.
 */
#include "term/viewport.h"

#include <algorithm>
#include <memory>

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
  auto lines = std::make_shared<std::vector<std::string>>();
  detail::ForEachLine(content, [&](std::string_view line) { lines->emplace_back(line); });
  const int count = static_cast<int>(lines->size());
  // The callback shares ownership of the vector, so the lines live as long as any copy of it.
  SetLines(count, [lines](int i) { return (*lines)[static_cast<std::size_t>(i)]; });
}

void Viewport::SetLines(int count, LineAt line) {
  count_ = std::max(count, 0);
  line_ = std::move(line);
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
    std::string line = index < TotalLines() ? CutCells(line_(index), 0, width_) : "";
    const int used = StringWidth(line);
    // CutCells returns fewer cells when the line ends early, so the rest is measured and filled.
    line.append(static_cast<std::size_t>(std::max(width_ - used, 0)), ' ');
    out.append(line);
  }
  return out;
}

}  // namespace tessary::term
