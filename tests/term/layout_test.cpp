/*
 * Compares joined and placed text blocks with exact strings, so the padding spaces count as much
 * as the text. Widths are measured in terminal columns: 中 takes two and escape sequences none.
 */
#include "term/layout.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary::term {
namespace {

TEST(LayoutTest, Joins) {
  struct Case {
    std::string name;
    std::string got;
    std::string want;
  };
  // An alignment is the share of the spare room put before the text, rounded down: A centred over
  // BBBB has 3 spare columns, 1 before and 2 after, and at 0.25 of 4 spare columns 1 goes before.
  const Case cases[] = {
      {"vertical left", JoinVertical(kLeft, {"A", "BBBB"}), "A   \nBBBB"},
      {"vertical right", JoinVertical(kRight, {"A", "BBBB"}), "   A\nBBBB"},
      {"vertical center", JoinVertical(kCenter, {"A", "BBBB"}), " A  \nBBBB"},
      {"vertical quarter", JoinVertical(0.25, {"A", "BBBBB"}), " A   \nBBBBB"},
      {"vertical wide", JoinVertical(kLeft, {"中", "abc"}), "中 \nabc"},
      {"horizontal top", JoinHorizontal(kTop, {"A", "B\nC"}), "AB\n C"},
      {"horizontal bottom", JoinHorizontal(kBottom, {"A", "B\nC"}), " B\nAC"},
      {"horizontal center", JoinHorizontal(kCenter, {"A", "1\n2\n3"}), " 1\nA2\n 3"},
      {"horizontal pads each block to its width", JoinHorizontal(kTop, {"中\n文字", "x"}), "中  x\n文字 "},
      {"horizontal three with gaps", JoinHorizontal(kTop, {"ab", "  ", "c\nd"}), "ab  c\n    d"},
      {"styled widths ignore escapes", JoinHorizontal(kTop, {"\x1b[1mab\x1b[0m\nc", "x"}),
       "\x1b[1mab\x1b[0mx\nc  "},
      {"empty list", JoinHorizontal(kTop, {}), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got, c.want) << c.name;
  }
}

TEST(LayoutTest, Place) {
  struct Case {
    std::string name;
    std::string got;
    std::string want;
  };
  // A block moves as a whole: a over bcd is 3 wide, so in 6 columns both lines shift by 3 and a is
  // padded to the block's width. Text that doesn't fit comes back uncut.
  const Case cases[] = {
      {"horizontal center", PlaceHorizontal(6, kCenter, "ab"), "  ab  "},
      {"horizontal right block keeps left edges", PlaceHorizontal(6, kRight, "a\nbcd"), "   a  \n   bcd"},
      {"too wide unchanged", PlaceHorizontal(2, kCenter, "abc"), "abc"},
      {"vertical center", PlaceVertical(3, kCenter, "ab"), "  \nab\n  "},
      {"vertical top", PlaceVertical(3, kTop, "ab"), "ab\n  \n  "},
      {"too tall unchanged", PlaceVertical(1, kCenter, "a\nb"), "a\nb"},
      {"area", Place(4, 3, kCenter, kCenter, "ab"), "    \n ab \n    "},
      {"area top centre", Place(5, 2, kCenter, kTop, "中"), " 中  \n     "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got, c.want) << c.name;
  }
}

}  // namespace
}  // namespace tessary::term
