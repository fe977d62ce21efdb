#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "term/environment.h"

namespace tessary::term {

// A colour given as "#RRGGBB" (or "#RGB"), or no colour at all, which leaves
// the terminal's own colour in place.
class Color {
 public:
  // No colour.
  constexpr Color() = default;
  // Parses "#RRGGBB" or "#RGB" (case-insensitive); anything else is no colour.
  Color(std::string_view hex);                              // NOLINT(google-explicit-constructor)
  Color(const char* hex) : Color(std::string_view(hex)) {}  // NOLINT(google-explicit-constructor)
  static constexpr Color Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b}; }

  [[nodiscard]] bool IsSet() const { return set_; }
  [[nodiscard]] std::uint8_t R() const { return r_; }
  [[nodiscard]] std::uint8_t G() const { return g_; }
  [[nodiscard]] std::uint8_t B() const { return b_; }
  // "#rrggbb", or empty for no colour.
  [[nodiscard]] std::string Hex() const;
  // True for a colour a light foreground reads well on (relative luminance below one half).
  [[nodiscard]] bool IsDark() const;

  friend bool operator==(const Color&, const Color&) = default;

 private:
  constexpr Color(std::uint8_t r, std::uint8_t g, std::uint8_t b) : set_(true), r_(r), g_(g), b_(b) {}
  bool set_ = false;
  std::uint8_t r_ = 0, g_ = 0, b_ = 0;
};

// How many colours the terminal can show.
enum class ColorProfile {
  kTrueColor,  // 24-bit colour
  kAnsi256,    // the xterm 256-colour palette
};

// Truecolor when COLORTERM announces it ("truecolor" or "24bit"), else the
// 256-colour palette.
[[nodiscard]] ColorProfile DetectColorProfile(const Environment& env);

// The xterm palette index (16–255) nearest to the colour.
[[nodiscard]] int Nearest256(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Rewrites the 24-bit colours of the SGR sequences in text for the profile;
// text for a truecolor terminal comes back unchanged.
[[nodiscard]] std::string AdaptColors(std::string_view text, ColorProfile profile);

}  // namespace tessary::term
