#include "term/viewport.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary::term {
namespace {

TEST(ViewportTest, ShowsAWindowOfCells) {
  Viewport v(4, 3);
  v.SetContent("l0\nline1 long\n中文字\n\x1b[1mbold text\x1b[0m\nl4");
  EXPECT_EQ(v.View(), "l0  \nline\n中文");
  v.ScrollDown(2);
  EXPECT_EQ(v.View(), "中文\n\x1b[1mbold\x1b[0m\nl4  ");
  EXPECT_TRUE(v.AtBottom());

  v.SetSize(3, 3);
  EXPECT_EQ(v.View(), "中 \n\x1b[1mbol\x1b[0m\nl4 ") << "a wide character cut at the edge leaves a blank";
}

TEST(ViewportTest, OffsetStaysInRange) {
  Viewport v(2, 3);
  v.SetContent("a\nb\nc\nd\ne");
  EXPECT_EQ(v.MaxYOffset(), 2);
  v.SetYOffset(100);
  EXPECT_EQ(v.YOffset(), 2);
  v.ScrollUp(7);
  EXPECT_EQ(v.YOffset(), 0);
  v.HalfPageDown();
  EXPECT_EQ(v.YOffset(), 1);
  v.GotoBottom();
  v.SetContent("x\ny");
  EXPECT_EQ(v.YOffset(), 0) << "shorter content pulls the offset back";
  EXPECT_EQ(v.View(), "x \ny \n  ");
  EXPECT_TRUE(v.AtTop());
  EXPECT_TRUE(v.AtBottom());
}

}  // namespace
}  // namespace tessary::term
