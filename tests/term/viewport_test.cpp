/*
 * Checks that a Viewport shows a window of fixed size onto longer content and keeps its scroll
 * offset in range. Content comes either as one text or through a callback per line, and both ways
 * must render alike. Lines are padded or cut to the width, and missing rows are filled with
 * blanks.
 */
#include "term/viewport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessary::term {
namespace {

TEST(ViewportTest, ShowsAWindowOfCells) {
  Viewport v(4, 3);
  v.SetContent("l0\nline1 long\n中文字\n\x1b[1mbold text\x1b[0m\nl4");
  EXPECT_EQ(v.View(), "l0  \nline\n中文");
  // Five lines in 3 rows allow an offset of at most 2, so this reaches the bottom exactly.
  v.ScrollDown(2);
  EXPECT_EQ(v.View(), "中文\n\x1b[1mbold\x1b[0m\nl4  ");
  EXPECT_TRUE(v.AtBottom());

  v.SetSize(3, 3);
  EXPECT_EQ(v.View(), "中 \n\x1b[1mbol\x1b[0m\nl4 ") << "a wide character cut at the edge leaves a blank";
}

TEST(ViewportTest, OffsetStaysInRange) {
  Viewport v(2, 3);
  v.SetContent("a\nb\nc\nd\ne");
  // 5 lines less 3 rows.
  EXPECT_EQ(v.MaxYOffset(), 2);
  v.SetYOffset(100);
  EXPECT_EQ(v.YOffset(), 2);
  v.ScrollUp(7);
  EXPECT_EQ(v.YOffset(), 0);
  // Half of 3 rows rounds down to 1.
  v.HalfPageDown();
  EXPECT_EQ(v.YOffset(), 1);
  v.GotoBottom();
  v.SetContent("x\ny");
  EXPECT_EQ(v.YOffset(), 0) << "shorter content pulls the offset back";
  EXPECT_EQ(v.View(), "x \ny \n  ");
  // Content shorter than the window is at the top and at the bottom at once.
  EXPECT_TRUE(v.AtTop());
  EXPECT_TRUE(v.AtBottom());
}

// Lines given one at a time are asked for only while shown, and read as the
// same text would.
TEST(ViewportTest, AsksOnlyForTheLinesItShows) {
  const std::vector<std::string> lines = {"l0", "line1 long", "中文字", "\x1b[1mbold text\x1b[0m", "l4"};
  std::vector<int> asked;
  Viewport v(4, 2);
  // The callback refers to lines and asked, which are declared before the viewport and so outlive
  // it.
  v.SetLines(static_cast<int>(lines.size()), [&](int i) {
    asked.push_back(i);
    return lines[static_cast<std::size_t>(i)];
  });
  Viewport whole(4, 2);
  whole.SetContent("l0\nline1 long\n中文字\n\x1b[1mbold text\x1b[0m\nl4");
  for (const int offset : {0, 2, 3, 9}) {
    // Cleared before the offset is set, so a line fetched by scrolling itself would show up as
    // well.
    asked.clear();
    v.SetYOffset(offset);
    whole.SetYOffset(offset);
    EXPECT_EQ(v.View(), whole.View()) << offset;
    EXPECT_EQ(asked, (std::vector<int>{v.YOffset(), v.YOffset() + 1})) << offset;
  }
  EXPECT_EQ(v.YOffset(), 3) << "past the end is the last window";
  // Going from 5 lines to 1 must pull the offset back from 3, or the view would ask for lines that
  // no longer exist.
  v.SetLines(1, [&](int i) { return lines[static_cast<std::size_t>(i)]; });
  EXPECT_EQ(v.YOffset(), 0);
  EXPECT_EQ(v.View(), "l0  \n    ");
}

}  // namespace
}  // namespace tessary::term
