/*
 * Checks the functions that shape text for the screen: wrapping to a width, drawing a box, filling
 * an exact area and laying one text over another. Each takes strings and a size and returns text,
 * so results are compared as whole lines, trailing blanks included. Sizes are terminal columns, in
 * which a Chinese or Japanese character takes two.
 */
#include "tui/blocks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "term/border.h"
#include "term/style.h"
#include "term/width.h"
#include "tui_test_util.h"

namespace tessary::tui {
namespace {

using ::testing::ElementsAre;
using testutil::Lines;
using testutil::Trimmed;

TEST(WrappedTest, WrapsPadsAndStripsControls) {
  struct Case {
    std::string name;
    std::string text;
    int width;
    std::vector<std::string> want;
  };
  // At width 3 a wide character leaves one column, which is padded because half a character cannot
  // be drawn. The bell case splits its literal, since "\x07c" would be read as one hex escape.
  const std::vector<Case> cases = {
      {"fits", "ab cd", 6, {"ab cd "}},
      {"words", "alpha beta gamma", 10, {"alpha beta", "gamma     "}},
      {"zero width is one", "ab", 0, {"a", "b"}},
      {"escape removed",
       "a\x1b[31mb\x07"
       "c",
       4,
       {"abc "}},
      {"line breaks kept", "a\nb", 2, {"a ", "b "}},
      {"tab is four blanks", "a\tb", 8, {"a    b  "}},
      {"wide character", "日本", 3, {"日 ", "本 "}},
      {"han without blanks", "请将终端扩大到至少五十列", 8, {"请将终端", "扩大到至", "少五十列"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(Wrapped(c.text, c.width)), c.want) << c.name;
  }
}

TEST(WrapChineseTest, LeavesTextWithoutHanAlone) {
  EXPECT_EQ(WrapChinese("a very long line without any break", 4), "a very long line without any break");
  // Thirteen characters take 26 columns, so width 6 forces breaks although there is no blank to
  // break at.
  EXPECT_NE(WrapChinese("这是一个很长的句子没有空格", 6), "这是一个很长的句子没有空格");
}

TEST(BoxTest, RoundedBorderPaddingAndWidth) {
  const Theme t = Colors(true);
  // Of the width of 10, borders take 2 and padding 4, which leaves 4 for text. The final newline
  // adds no line.
  EXPECT_THAT(Lines(Box("hi\n", 10, false, t)),
              ElementsAre("╭────────╮", "│        │", "│  hi    │", "│        │", "╰────────╯"));
  // The border colour tells the highlighted box apart.
  EXPECT_NE(Box("hi", 10, true, t), Box("hi", 10, false, t));
  EXPECT_EQ(Lines(Box("x", 0, false, t)).size(), 5u);
}

TEST(BoxTest, DrawsWrappedBodiesLikeAStyledBlock) {
  const Theme t = Colors(false);
  // The body is wrapped at 14, exactly what a box of 20 leaves inside, so Box must match the
  // general style renderer.
  const std::string body = Heading(Wrapped("日本語のテキストと English words", 14), t.accent) + "\n\n" +
                           Label(Wrapped("a b c", 14), t.muted);
  for (bool highlighted : {true, false}) {
    const std::string want = term::Style()
                                 .Width(20)
                                 .Padding(1, 2)
                                 .BorderStyle(term::RoundedBorder())
                                 .BorderForeground(highlighted ? t.accent : t.border)
                                 .Render(body);
    EXPECT_EQ(Box(body + "\n", 20, highlighted, t), want);
  }
  // A line too wide for the box is wrapped into it.
  EXPECT_THAT(Lines(Box("abcdefgh", 10, false, t)), ElementsAre("╭────────╮", "│        │", "│  abcd  │",
                                                                "│  efgh  │", "│        │", "╰────────╯"));
}

TEST(PadViewLinesTest, ExactLinesAndWidth) {
  EXPECT_THAT(Lines(PadViewLines("abcdef\nx", 4, 3)), ElementsAre("abcd", "x   ", "    "));
  EXPECT_THAT(Lines(PadViewLines("a\nb\nc", 2, 2)), ElementsAre("a ", "b "));
  EXPECT_THAT(Lines(PadViewLines("日本語", 3, 1)), ElementsAre("日 "));
}

TEST(SpliceLineTest, Table) {
  struct Case {
    std::string line, insert;
    int column, width;
    std::string want;
  };
  // In the last case column 1 falls inside the first wide character, so its visible half becomes a
  // blank. Text past the width is cut.
  const std::vector<Case> cases = {
      {"abcdefgh", "XY", 2, 8, "abXYefgh"}, {"abcdefgh", "XYZ", 6, 8, "abcdefXY"},
      {"ab", "XY", 4, 8, "ab  XY"},         {"abcdefgh", "XY", 8, 8, "abcdefgh"},
      {"abcdefghij", "XY", 9, 6, "abcdef"}, {"日本語テキスト", "X", 1, 8, " X本語テ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testutil::Plain(SpliceLine(c.line, c.insert, c.column, c.width)), c.want)
        << c.line << " @" << c.column;
    EXPECT_LE(term::StringWidth(SpliceLine(c.line, c.insert, c.column, c.width)), c.width);
  }
}

TEST(OverlayCenterTest, CentresOverPaddedBase) {
  // A 2 by 1 overlay in a 6 by 5 area starts at column (6-2)/2 = 2 and row (5-1)/2 = 2.
  EXPECT_THAT(Trimmed(OverlayCenter("....\n....\n....", "ab\n", 6, 5)),
              ElementsAre("....", "....", "..ab", "", ""));
  // An overlay taller than the area keeps only what fits.
  EXPECT_THAT(Lines(OverlayCenter("", "1\n2\n3", 1, 2)), ElementsAre("1", "2"));
  // A size of zero still yields one blank cell.
  EXPECT_THAT(Lines(OverlayCenter("", "", 0, 0)), ElementsAre(" "));
}

}  // namespace
}  // namespace tessary::tui
