/*
 * Checks two ways of cutting text that may carry escape sequences: Truncate shortens lines to a
 * width and marks the cut with a tail, and CutCells takes a range of columns out of one line. Both
 * measure in terminal cells, so a wide character counts two and an escape sequence none.
 */
#include "term/truncate.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary::term {
namespace {

TEST(TruncateTest, CutsToWidthWithEllipsis) {
  struct Case {
    std::string name;
    std::string in;
    int width;
    std::string want;
  };
  // The tail's cell comes off the width first. "中文字符" at 5 leaves 4 cells, enough for two
  // characters; at 4 it leaves 3, so one character fits and the result is 3 cells wide, without
  // padding.
  const Case cases[] = {
      {"fits", "hello", 5, "hello"},
      {"cut", "hello world", 5, "hell…"},
      {"han even", "中文字符", 5, "中文…"},
      {"wide char does not fit before tail", "中文字符", 4, "中…"},
      {"width one", "abc", 1, "…"},
      {"width zero leaves nothing", "abc", 0, ""},
      {"negative width", "abc", -3, ""},
      {"zwj emoji is never split", "👨‍👩‍👧abc", 2, "…"},
      {"combining marks stay with base", "e\u0301e\u0301e\u0301", 2, "e\u0301…"},
      {"each line separately", "abcdef\nxy\n中文字", 3, "ab…\nxy\n中…"},
      {"styled text closed and tail styled", "\x1b[1mbold text\x1b[0m", 6, "\x1b[1mbold …\x1b[0m"},
      {"style ended before cut is not closed again", "\x1b[31mab\x1b[0mcdefg", 4, "\x1b[31mab\x1b[0mc…"},
      {"styled text that fits is untouched", "\x1b[1mab\x1b[0m", 2, "\x1b[1mab\x1b[0m"},
      {"escapes do not count", "\x1b[38;2;1;2;3mabc\x1b[0m", 3, "\x1b[38;2;1;2;3mabc\x1b[0m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Truncate(c.in, c.width), c.want) << c.name;
  }
}

TEST(TruncateTest, CustomAndEmptyTail) {
  EXPECT_EQ(Truncate("abcdef", 3, ""), "abc");
  // The tail takes 3 of the 4 cells, which leaves one for text.
  EXPECT_EQ(Truncate("abcdef", 4, "..."), "a...");
  EXPECT_EQ(Truncate("abcdef", 2, "..."), "ab") << "a tail wider than the room is left out";
}

TEST(CutCellsTest, CutsByCellsKeepingStyle) {
  struct Case {
    std::string name;
    std::string line;
    int from;
    int to;
    std::string want;
  };
  // The range includes from and excludes to. In "中文字" from 1 to 5, cell 1 is the right half of "中"
  // and cell 4 the left half of "字"; each half becomes a blank, so the columns after it stay
  // aligned.
  const Case cases[] = {
      {"middle", "abcdef", 1, 4, "bcd"},
      {"wide chars cut at both edges become blanks", "中文字", 1, 5, " 文 "},
      {"wide chars whole", "中文字", 2, 4, "文"},
      {"style in force reopened", "\x1b[31mabc\x1b[0mdef", 2, 5, "\x1b[31mc\x1b[0mde"},
      {"open style closed", "\x1b[31mabcdef", 1, 3, "\x1b[31mbc\x1b[0m"},
      {"line ends first", "ab", 1, 10, "b"},
      {"start past the end", "ab", 5, 10, ""},
      {"empty range", "abc", 2, 2, ""},
      {"combining mark stays with its base", "ae\u0301b", 1, 2, "e\u0301"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CutCells(c.line, c.from, c.to), c.want) << c.name;
  }
}

}  // namespace
}  // namespace tessary::term
