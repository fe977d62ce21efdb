/*
 * Checks how a style turns text into a rectangular block of terminal cells. Tests set options
 * through chained setters, call Render and compare the exact bytes, including where attributes
 * start and reset. Widths are counted in screen columns, and the width and height of a style
 * include its padding and border but not its margin.
 */
#include "term/style.h"

#include <gtest/gtest.h>

#include <string>

#include "term/width.h"

namespace tessary::term {
namespace {

TEST(StyleTest, RendersBlocks) {
  // One row and two columns of padding plus the border take 6 columns and 4 rows from whatever
  // size is set.
  const Style box = Style().BorderStyle(RoundedBorder()).Padding(1, 2);
  struct Case {
    std::string name;
    Style style;
    std::string in;
    std::string want;
  };
  // Width 10 minus the box's 6 leaves 4 columns, so "abc" gets one blank; width 9 leaves 3, so "ab
  // cd" wraps into two lines. Centring "abc" in 6 splits three blanks into one left and two right.
  // A wide character is not split: at width 5, two of them take 4 columns and a blank fills the
  // fifth. Height 4 with a border leaves two text rows.
  const Case cases[] = {
      {"plain", Style(), "abc", "abc"},
      {"bold", Style().Bold(), "abc", "\x1b[1mabc\x1b[0m"},
      {"foreground hex", Style().Foreground("#0E7490"), "abc", "\x1b[38;2;14;116;144mabc\x1b[0m"},
      {"bold and colours in one sequence", Style().Bold().Foreground("#FFFFFF").Background("#101C32"), "x",
       "\x1b[1;38;2;255;255;255;48;2;16;28;50mx\x1b[0m"},
      {"no colour leaves terminal colour", Style().Foreground(Color()), "x", "x"},
      {"horizontal padding", Style().Padding(0, 1), "abc", " abc "},
      {"width fills with blanks", Style().Width(6), "abc", "abc   "},
      {"align right", Style().Width(6).Align(kRight), "abc", "   abc"},
      {"align center puts the odd blank right", Style().Width(6).Align(kCenter), "abc", " abc  "},
      {"width wraps", Style().Width(5), "hello world", "hello\nworld"},
      {"width counts wide characters", Style().Width(5), "中文字", "中文 \n字   "},
      {"lines filled to the widest", Style(), "a\nbcd", "a  \nbcd"},
      {"tabs become four blanks", Style(), "a\tb", "a    b"},
      {"carriage returns dropped", Style(), "a\r\nb", "a\nb"},
      {"rounded border", Style().BorderStyle(RoundedBorder()), "hi", "╭──╮\n│hi│\n╰──╯"},
      {"border with padding and width", box.Width(10), "abc",
       "╭────────╮\n│        │\n│  abc   │\n│        │\n╰────────╯"},
      {"box wraps inside padding and border", box.Width(9), "ab cd",
       "╭───────╮\n│       │\n│  ab   │\n│  cd   │\n│       │\n╰───────╯"},
      {"top and bottom border only",
       Style().BorderStyle(NormalBorder()).BorderSides(true, false, true, false), "ab", "──\nab\n──"},
      {"height aligns bottom", Style().Height(3).AlignVertical(kBottom), "x", " \n \nx"},
      {"height counts the frame", Style().Height(4).BorderStyle(NormalBorder()), "x", "┌─┐\n│x│\n│ │\n└─┘"},
      {"margin outside", Style().Margin(1, 2), "x", "     \n  x  \n     "},
      {"max width cuts the finished block", Style().MaxWidth(3), "abcdef\nxy", "abc\nxy "},
      {"empty text is one empty line", Style().Width(3), "", "   "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.style.Render(c.in), c.want) << c.name;
  }
}

TEST(StyleTest, BorderAndBackgroundColours) {
  const Style s = Style().BorderStyle(RoundedBorder()).BorderForeground("#30404D");
  // Each border cell carries its own colour and reset, so the border colour does not leak into the
  // text between the sides.
  EXPECT_EQ(s.Render("a"),
            "\x1b[38;2;48;64;77m╭\x1b[0m\x1b[38;2;48;64;77m─\x1b[0m\x1b[38;2;48;64;77m╮\x1b[0m\n"
            "\x1b[38;2;48;64;77m│\x1b[0ma\x1b[38;2;48;64;77m│\x1b[0m\n"
            "\x1b[38;2;48;64;77m╰\x1b[0m\x1b[38;2;48;64;77m─\x1b[0m\x1b[38;2;48;64;77m╯\x1b[0m");
  // Padding takes the background; the text keeps its own attributes.
  EXPECT_EQ(Style().Background("#000000").Underline().Padding(0, 1).Render("x"),
            "\x1b[48;2;0;0;0m \x1b[0m\x1b[4;48;2;0;0;0mx\x1b[0m\x1b[48;2;0;0;0m \x1b[0m");
}

TEST(StyleTest, StyleIsTakenUpAgainAfterInnerResets) {
  const std::string inner = Style().Foreground("#FF0000").Render("key") + " label";
  // The reset after "key" also ends the outer bold, so bold must be written again before " label"
  // or the rest would come out plain.
  EXPECT_EQ(Style().Bold().Render(inner), "\x1b[1m\x1b[38;2;255;0;0mkey\x1b[0m\x1b[1m label\x1b[0m");
}

TEST(StyleTest, SettersReturnCopies) {
  const Style base = Style().Bold();
  const Style coloured = base.Foreground("#00FF00").Width(5);
  EXPECT_EQ(base.Render("x"), "\x1b[1mx\x1b[0m");
  // The four blanks that fill width 5 follow the reset: with no background set they need no
  // styling.
  EXPECT_EQ(coloured.Render("x"), "\x1b[1;38;2;0;255;0mx\x1b[0m    ");
}

TEST(StyleTest, BlockIsExactlyItsWidth) {
  const Style card = Style().BorderStyle(RoundedBorder()).Padding(1, 2).Width(30);
  const std::string text = "认证方式：客户端证书、令牌文件 and exec plugin with a long description";
  // Width 30 leaves 24 columns for text, and the mix of wide characters and Latin words makes
  // lines break at uneven places.
  const std::string block = card.Render(text);
  std::size_t start = 0;
  // Using <= means a trailing newline would count as an extra, empty line and fail the width
  // check. After the last line start is size + 1, which ends the loop.
  while (start <= block.size()) {
    std::size_t nl = block.find('\n', start);
    if (nl == std::string::npos) {
      nl = block.size();
    }
    EXPECT_EQ(StringWidth(block.substr(start, nl - start)), 30) << block;
    start = nl + 1;
  }
  EXPECT_EQ(card.FrameWidth(), 6);
  EXPECT_EQ(card.FrameHeight(), 4);
}

}  // namespace
}  // namespace tessary::term
