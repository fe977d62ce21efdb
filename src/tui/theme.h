#pragma once

#include <string>
#include <string_view>

#include "term/color.h"

namespace tessary::tui {

// The nine colour roles every view draws with. `text` is no colour: the
// terminal's own foreground reads best on any background.
struct Theme {
  term::Color text;
  term::Color muted;
  term::Color accent;
  term::Color on_accent;
  term::Color border;
  term::Color accent_soft;
  term::Color success;
  term::Color warning;
  term::Color danger;
};

// The palette for a dark (true) or light (false) terminal background.
[[nodiscard]] Theme Colors(bool dark);

// The text in that foreground colour.
[[nodiscard]] std::string Label(std::string_view text, const term::Color& colour);

// The text bold, in that colour.
[[nodiscard]] std::string Heading(std::string_view text, const term::Color& colour);

}  // namespace tessary::tui
