#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::term {

// A window of width × height cells onto a longer text, scrolled by lines.
// The offset always stays within 0 … max(lines − height, 0).
class Viewport {
 public:
  Viewport() = default;
  Viewport(int width, int height) { SetSize(width, height); }

  void SetSize(int width, int height);
  [[nodiscard]] int Width() const { return width_; }
  [[nodiscard]] int Height() const { return height_; }

  // Replaces the text; the offset is kept where it still fits.
  void SetContent(std::string_view content);
  [[nodiscard]] int TotalLines() const { return static_cast<int>(lines_.size()); }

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
  std::vector<std::string> lines_;
};

}  // namespace tessary::term
