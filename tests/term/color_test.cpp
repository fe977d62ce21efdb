/*
 * Checks hex colour parsing, the dark or light verdict, the choice of colour profile and the
 * fallback from 24-bit colours to the 256-colour palette, both for single colours and inside
 * escape sequences. Malformed hex yields an unset Color, not an error.
 */
#include "term/color.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary::term {
namespace {

TEST(ColorTest, ParsesHex) {
  const Color c("#0E7490");
  ASSERT_TRUE(c.IsSet());
  // Two hex digits per channel: 0x0E is 14, 0x74 is 116 and 0x90 is 144.
  EXPECT_EQ(c.R(), 14);
  EXPECT_EQ(c.G(), 116);
  EXPECT_EQ(c.B(), 144);
  EXPECT_EQ(c.Hex(), "#0e7490");
  EXPECT_EQ(Color("#fff"), Color::Rgb(255, 255, 255));
  for (const char* bad : {"", "0E7490", "#0E749", "#GG0000", "#0E74900", "red"}) {
    EXPECT_FALSE(Color(bad).IsSet()) << bad;
  }
}

TEST(ColorTest, DarkByLuminance) {
  for (const char* dark : {"#000000", "#101C32", "#30404D", "#0E7490", "#1e1e1e"}) {
    EXPECT_TRUE(Color(dark).IsDark()) << dark;
  }
  for (const char* light : {"#FFFFFF", "#DDF3F8", "#fdf6e3", "#69E7F6"}) {
    EXPECT_FALSE(Color(light).IsDark()) << light;
  }
}

TEST(ColorTest, ProfileFromEnvironment) {
  EXPECT_EQ(DetectColorProfile({{"COLORTERM", "truecolor"}}), ColorProfile::kTrueColor);
  EXPECT_EQ(DetectColorProfile({{"COLORTERM", "24bit"}}), ColorProfile::kTrueColor);
  EXPECT_EQ(DetectColorProfile({{"COLORTERM", "TrueColor"}}), ColorProfile::kTrueColor);
  EXPECT_EQ(DetectColorProfile({}), ColorProfile::kAnsi256);
  EXPECT_EQ(DetectColorProfile({{"COLORTERM", "yes"}, {"TERM", "xterm-256color"}}), ColorProfile::kAnsi256);
}

TEST(ColorTest, Nearest256) {
  struct Case {
    int r, g, b, want;
  };
  // Entries 16 to 231 are a 6x6x6 cube with levels 0, 95, 135, 175, 215 and 255: 95,135,175 has
  // indexes 1, 2 and 3, so 16 + 36 + 12 + 3 = 67. Greys start at 232 with level 8 and rise by 10,
  // so 128 is 232 + 12 = 244.
  const Case cases[] = {
      {0, 0, 0, 16},        {255, 255, 255, 231}, {255, 0, 0, 196},     {0, 0, 255, 21},
      {128, 128, 128, 244}, {14, 116, 144, 30},   {238, 238, 238, 255}, {95, 135, 175, 67},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Nearest256(c.r, c.g, c.b), c.want) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(ColorTest, AdaptColorsRewritesTruecolorSgr) {
  const std::string text = "\x1b[1;38;2;255;0;0;48;2;0;0;0mX\x1b[0m \x1b[2J";
  EXPECT_EQ(AdaptColors(text, ColorProfile::kTrueColor), text);
  // Only the colour parameters change: bold, the reset and the clear-screen sequence pass through.
  EXPECT_EQ(AdaptColors(text, ColorProfile::kAnsi256), "\x1b[1;38;5;196;48;5;16mX\x1b[0m \x1b[2J");
  // Sequences that only look similar stay as they are.
  EXPECT_EQ(AdaptColors("a;2;b \x1b[38;2;300;0;0m", ColorProfile::kAnsi256), "a;2;b \x1b[38;2;300;0;0m");
}

}  // namespace
}  // namespace tessary::term
