/*
 * Checks the byte stream that turns one screen frame into the next. Most tests pass descriptor -1
 * and compare the string from Diff, which writes nothing to it; the last two call Render and
 * Write, which do. The renderer remembers the previous frame, so the order of Diff calls within a
 * test decides what each expects.
 */
#include "term/renderer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace tessary::term {
namespace {

constexpr std::string_view kBegin = "\x1b[?2026h";
constexpr std::string_view kEnd = "\x1b[?2026l";

std::string Wrapped(std::string_view body) {
  return std::string(kBegin) + std::string(body) + std::string(kEnd);
}

TEST(AnsiRendererTest, RedrawsOnlyChangedLines) {
  AnsiRenderer r(-1, ColorProfile::kTrueColor, {10, 5});
  // With no earlier frame the renderer homes the cursor and clears the screen first, then
  // addresses each row by number.
  EXPECT_EQ(r.Diff("ab\ncd\nef"), Wrapped("\x1b[H\x1b[2J"
                                          "\x1b[1;1Hab\x1b[0m\x1b[K"
                                          "\x1b[2;1Hcd\x1b[0m\x1b[K"
                                          "\x1b[3;1Hef\x1b[0m\x1b[K"));
  EXPECT_EQ(r.Diff("ab\nCD\nef"), Wrapped("\x1b[2;1HCD\x1b[0m\x1b[K"));
  EXPECT_EQ(r.Diff("ab\nCD\nef"), Wrapped("")) << "an unchanged frame writes nothing but the frame markers";
  EXPECT_EQ(r.Diff("ab"), Wrapped("\x1b[2;1H\x1b[2K\x1b[3;1H\x1b[2K")) << "lines gone are cleared";
}

TEST(AnsiRendererTest, CutsToTheScreenAndAdaptsColours) {
  AnsiRenderer r(-1, ColorProfile::kAnsi256, {4, 2});
  // The screen is 4 columns by 2 rows: "abcdef" is cut to "abcd", two wide characters fill 4
  // columns, and "third" has no row. The colour's own reset survives the cut, hence two resets in
  // a row.
  EXPECT_EQ(r.Diff("\x1b[38;2;255;0;0mabcdef\x1b[0m\n中文字\nthird"),
            Wrapped("\x1b[H\x1b[2J"
                    "\x1b[1;1H\x1b[38;5;196mabcd\x1b[0m\x1b[0m\x1b[K"
                    "\x1b[2;1H中文\x1b[0m\x1b[K"));
}

TEST(AnsiRendererTest, ResizeRedrawsEverything) {
  AnsiRenderer r(-1, ColorProfile::kTrueColor, {10, 5});
  (void)r.Diff("ab");
  ASSERT_FALSE(r.Resize({20, 5}));
  EXPECT_EQ(r.Diff("ab"), Wrapped("\x1b[H\x1b[2J\x1b[1;1Hab\x1b[0m\x1b[K"));
}

TEST(AnsiRendererTest, WritesToItsDescriptor) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    AnsiRenderer r(fds[1], ColorProfile::kTrueColor, {10, 5});
    ASSERT_FALSE(r.Render("hi"));
    ASSERT_FALSE(r.Write("\x1b]11;?\x07"));
  }
  ::close(fds[1]);
  std::string got;
  char buf[256];
  ssize_t n;
  // The read returns 0 only because the write end was closed first; otherwise this loop would
  // block.
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) {
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  EXPECT_EQ(got, Wrapped("\x1b[H\x1b[2J\x1b[1;1Hhi\x1b[0m\x1b[K") + "\x1b]11;?\x07");
}

TEST(AnsiRendererTest, WriteFailureIsAnError) {
  AnsiRenderer r(-1, ColorProfile::kTrueColor, {10, 5});
  const Error err = r.Render("x");
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("write to terminal"), std::string::npos) << err.Message();
}

}  // namespace
}  // namespace tessary::term
