#pragma once

#include <algorithm>
#include <cmath>

namespace tessary::term {

// Where a block sits in the room it is given, from 0 (top or left) to 1
// (bottom or right). Blank space before the block is floor(room × position).
using Position = double;

inline constexpr Position kTop = 0.0;
inline constexpr Position kLeft = 0.0;
inline constexpr Position kCenter = 0.5;
inline constexpr Position kBottom = 1.0;
inline constexpr Position kRight = 1.0;

// The blank space before a block placed at `pos` in `room` spare cells.
[[nodiscard]] inline int BlankBefore(int room, Position pos) {
  if (room <= 0) {
    return 0;
  }
  return std::clamp(static_cast<int>(std::floor(room * std::clamp(pos, 0.0, 1.0))), 0, room);
}

}  // namespace tessary::term
