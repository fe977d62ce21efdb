#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::term {

// A window of width × height cells onto a longer text, scrolled by lines.
// The offset always stays within 0 … max(lines − height, 0).
class Viewport {
 public:
  // The line at an index from 0 to the count given with it.
  using LineAt = std::function<std::string(int)>;

  Viewport() = default;
  Viewport(int width, int height) { SetSize(width, height); }

  void SetSize(int width, int height);
  [[nodiscard]] int Width() const { return width_; }
  [[nodiscard]] int Height() const { return height_; }

  // Replaces the text; the offset is kept where it still fits.
  void SetContent(std::string_view content);
  // Replaces the text by `count` lines that are asked for one at a time, and
  // only when shown: a long body that is already laid out costs a frame only
  // the lines of its window. `line` must stay valid while the viewport is used.
  void SetLines(int count, LineAt line);
  [[nodiscard]] int TotalLines() const { return count_; }

  [[nodiscard]] int YOffset() const { return offset_; }
  [[nodiscard]] int MaxYOffset() const;
  void SetYOffset(int offset);
  void ScrollDown(int lines) { SetYOffset(offset_ + lines); }
  void ScrollUp(int lines) { SetYOffset(offset_ - lines); }
  void PageDown() { ScrollDown(height_); }
  void PageUp() { ScrollUp(height_); }
  void HalfPageDown() { ScrollDown(std::max(height_ / 2, 1)); }
  void HalfPageUp() { ScrollUp(std::max(height_ / 2, 1)); }
  void GotoTop() { SetYOffset(0); }
  void GotoBottom() { SetYOffset(MaxYOffset()); }
  [[nodiscard]] bool AtTop() const { return offset_ == 0; }
  [[nodiscard]] bool AtBottom() const { return offset_ >= MaxYOffset(); }

  // Exactly Height() lines from the offset on, each cut or filled with blanks
  // to Width() cells (styling kept and closed); lines past the end are blank.
  [[nodiscard]] std::string View() const;

 private:
  int width_ = 0;
  int height_ = 0;
  int offset_ = 0;
  int count_ = 0;
  LineAt line_;
};

}  // namespace tessary::term
