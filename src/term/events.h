#pragma once

#include <string>

#include "term/color.h"
#include "term/key.h"

namespace tessary::term {

// Text pasted into the terminal (bracketed paste), already sanitized: line
// breaks ("\n") and tabs kept, every other control and escape removed.
struct Paste {
  std::string text;
};

// The terminal's size in cells; sent once at start and after every resize.
struct WindowSize {
  int width = 0;
  int height = 0;
};

// The terminal's answer to the background-colour query.
struct BackgroundColor {
  Color color;
  [[nodiscard]] bool IsDark() const { return color.IsDark(); }
};

}  // namespace tessary::term
