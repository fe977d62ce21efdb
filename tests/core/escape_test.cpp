#include "core/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary {
namespace {

// Outside text printed as one value: nothing in it may start a line, a cell
// or a terminal sequence, or reorder what follows it on screen.
TEST(EscapeControlsTest, EscapesEveryControlAndBidiCharacter) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"team-a/alice", "team-a/alice"},
      {"a\nb", "a\\nb"},
      {"a\tb\rc", "a\\tb\\rc"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"c1\xc2\x9b", "c1\\u009b"},
      {"rlo\u202eoge", "rlo\\u202eoge"},
      {"\u2066\u2067\u2068\u2069\u200e\u200f\u061c\u202a",
       "\\u2066\\u2067\\u2068\\u2069\\u200e\\u200f\\u061c\\u202a"},
      {"bad\xff\xc3", "bad\\xff\\xc3"},
      {"back\\slash \u00b7 \u4e2d\u6587 \u2014", "back\\slash \u00b7 \u4e2d\u6587 \u2014"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControls(c.in), c.want) << c.in;
    EXPECT_EQ(EscapeControls(EscapeControls(c.in)), c.want) << "escaping twice: " << c.in;
  }
  EXPECT_EQ(EscapeControlsKeepingLines("line one\nvalue\t\x1b"), "line one\nvalue\\t\\x1b");
}

TEST(EscapeControlsTest, TruncateCutsAtACharacterAndSaysSo) {
  EXPECT_EQ(Truncate("short", 5), "short");
  EXPECT_EQ(Truncate("abcdef", 3), "abc\u2026 (truncated)");
  // "é" is two bytes; a cut inside it keeps neither.
  EXPECT_EQ(Truncate("ab\u00e9", 3), "ab\u2026 (truncated)");
}

}  // namespace
}  // namespace tessary
