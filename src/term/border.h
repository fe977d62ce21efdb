#pragma once

#include <string>

namespace tessary::term {

// The characters of a box drawn around a block. Each is one cell wide.
struct Border {
  std::string top;
  std::string bottom;
  std::string left;
  std::string right;
  std::string top_left;
  std::string top_right;
  std::string bottom_left;
  std::string bottom_right;
};

// "╭─╮ │ ╰─╯": the box drawn around cards, forms and dialogs.
inline Border RoundedBorder() { return {"─", "─", "│", "│", "╭", "╮", "╰", "╯"}; }
// "┌─┐ │ └─┘".
inline Border NormalBorder() { return {"─", "─", "│", "│", "┌", "┐", "└", "┘"}; }

}  // namespace tessary::term
