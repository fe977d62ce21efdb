#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "term/ansi.h"
#include "term/cells.h"

namespace tessary::term::detail {

// Collects cells into lines for the wrapping functions. Styling carries over
// a break: a styled line is closed with a reset and the next one reopens the
// sequences in force.
class LineBuilder {
 public:
  void Add(const Cell& cell);
  // Cells on the current line, trailing blanks included.
  [[nodiscard]] int Width() const { return width_; }
  // Cells on the current line without its trailing blanks.
  [[nodiscard]] int ContentWidth() const;
  // True when the current line holds no cluster (escapes alone do not count).
  [[nodiscard]] bool Empty() const { return clusters_ == 0; }

  // Ends the current line; `trim` drops its trailing blanks (their escapes stay).
  void Break(bool trim);
  // Drops trailing blanks while the current line is wider than `width`.
  void TrimOverflow(int width);
  // Ends the last line and joins all lines with "\n".
  [[nodiscard]] std::string Finish();
  // Ends the last line and hands back all lines.
  [[nodiscard]] std::vector<std::string> FinishLines();

 private:
  void Trim(int keep_width);
  std::vector<Cell> cells_;
  std::vector<std::string> lines_;
  std::string reopen_;  // SGR sequences in force at the start of the current line
  SgrState sgr_;
  int width_ = 0;
  int clusters_ = 0;
};

}  // namespace tessary::term::detail
