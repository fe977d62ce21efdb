#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "term/position.h"

namespace tessary::term {

// Puts blocks side by side. Shorter blocks get blank lines (placed by
// `position`: kTop, kCenter, kBottom) and every line of a block is filled
// with blanks to that block's width, so columns stay straight.
[[nodiscard]] std::string JoinHorizontal(Position position, const std::vector<std::string>& blocks);

// Stacks blocks. Lines narrower than the widest are filled with blanks on
// the side `position` gives (kLeft, kCenter, kRight).
[[nodiscard]] std::string JoinVertical(Position position, const std::vector<std::string>& blocks);

// Places the block in a row of `width` cells; the block's lines keep their
// left edges and are filled to the block's width. A block as wide or wider
// is returned as it is.
[[nodiscard]] std::string PlaceHorizontal(int width, Position position, std::string_view block);

// Places the block in a column of `height` lines with blank lines as wide as
// the block. A block as tall or taller is returned as it is.
[[nodiscard]] std::string PlaceVertical(int height, Position position, std::string_view block);

// Places the block in an area of width × height cells.
[[nodiscard]] std::string Place(int width, int height, Position horizontal, Position vertical,
                                std::string_view block);

}  // namespace tessary::term
