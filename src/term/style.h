#pragma once

#include <string>
#include <string_view>

#include "term/border.h"
#include "term/color.h"
#include "term/position.h"

namespace tessary::term {

// How a block of text is drawn: colours and attributes of its text, its
// padding, size, alignment, border and margin. A Style is a value: every
// setter returns a changed copy and leaves the original as it was, so styles
// can be shared and derived freely.
//
// Render builds the block from the inside out: the text is wrapped to the
// room inside the width (when one is set), aligned, padded, bordered and
// given its margin. Width and Height count padding and border but not
// margin, so a Width(30) box with a border and padding 2 holds 24 cells of
// text on each line.
class Style {
 public:
  Style() = default;

  [[nodiscard]] Style Foreground(Color color) const;
  [[nodiscard]] Style Background(Color color) const;
  [[nodiscard]] Style Bold(bool on = true) const;
  [[nodiscard]] Style Faint(bool on = true) const;
  [[nodiscard]] Style Italic(bool on = true) const;
  [[nodiscard]] Style Underline(bool on = true) const;
  [[nodiscard]] Style Reverse(bool on = true) const;

  // Blank cells inside the border, in the background colour.
  [[nodiscard]] Style Padding(int all) const { return Padding(all, all, all, all); }
  [[nodiscard]] Style Padding(int vertical, int horizontal) const {
    return Padding(vertical, horizontal, vertical, horizontal);
  }
  [[nodiscard]] Style Padding(int top, int right, int bottom, int left) const;
  // Blank cells outside the border, never coloured.
  [[nodiscard]] Style Margin(int all) const { return Margin(all, all, all, all); }
  [[nodiscard]] Style Margin(int vertical, int horizontal) const {
    return Margin(vertical, horizontal, vertical, horizontal);
  }
  [[nodiscard]] Style Margin(int top, int right, int bottom, int left) const;

  // The block's width in cells, padding and border included; text is wrapped
  // to fit and short lines are filled with blanks. 0 fits the text.
  [[nodiscard]] Style Width(int cells) const;
  // The block's least height in lines, padding and border included. 0 fits the text.
  [[nodiscard]] Style Height(int lines) const;
  // Cuts every line of the finished block to at most this many cells. 0 cuts nothing.
  [[nodiscard]] Style MaxWidth(int cells) const;
  // Where lines shorter than the block sit (kLeft, kCenter, kRight).
  [[nodiscard]] Style Align(Position horizontal) const;
  // Where the text sits when Height leaves room (kTop, kCenter, kBottom).
  [[nodiscard]] Style AlignVertical(Position vertical) const;

  // Draws a border with these characters on all four sides.
  [[nodiscard]] Style BorderStyle(const Border& border) const;
  [[nodiscard]] Style BorderSides(bool top, bool right, bool bottom, bool left) const;
  [[nodiscard]] Style BorderForeground(Color color) const;
  [[nodiscard]] Style BorderBackground(Color color) const;

  // Cells taken by padding and border across and down.
  [[nodiscard]] int FrameWidth() const;
  [[nodiscard]] int FrameHeight() const;

  // The SGR sequence that turns this style's text attributes on; empty when
  // it has none.
  [[nodiscard]] std::string Opening() const;

  // The text drawn as a block in this style. Carriage returns are dropped and
  // tabs become four blanks. Styling inside the text is kept: the style is
  // taken up again after each reset the text contains.
  [[nodiscard]] std::string Render(std::string_view text) const;

 private:
  struct Sides {
    int top = 0, right = 0, bottom = 0, left = 0;
  };
  [[nodiscard]] std::string StyleText(std::string_view line) const;
  [[nodiscard]] std::string Blanks(int n) const;
  [[nodiscard]] std::string BorderPiece(const std::string& piece, int count) const;

  Color fg_, bg_, border_fg_, border_bg_;
  bool bold_ = false, faint_ = false, italic_ = false, underline_ = false, reverse_ = false;
  Sides padding_, margin_;
  int width_ = 0, height_ = 0, max_width_ = 0;
  Position align_ = kLeft, align_vertical_ = kTop;
  bool has_border_ = false;
  Border border_;
  bool border_top_ = true, border_right_ = true, border_bottom_ = true, border_left_ = true;
};

}  // namespace tessary::term
