/*
 * Picks the palette for a dark or light background and renders text in a given colour.
 */
#include "tui/theme.h"

#include "term/style.h"

namespace tessary::tui {

Theme Colors(bool dark) {
  if (dark) {
    // Values follow Theme's field order; the leading {} leaves text without a colour.
    return Theme{{}, "#A0AFBA", "#69E7F6", "#101C32", "#30404D", "#203E49", "#86EFAC", "#FCD34D", "#FDA4AF"};
  }
  return Theme{{}, "#586875", "#0E7490", "#FFFFFF", "#DCE3E7", "#DDF3F8", "#166534", "#92400E", "#BE123C"};
}

std::string Label(std::string_view text, const term::Color& colour) {
  return term::Style().Foreground(colour).Render(text);
}

std::string Heading(std::string_view text, const term::Color& colour) {
  return term::Style().Bold().Foreground(colour).Render(text);
}

}  // namespace tessary::tui
