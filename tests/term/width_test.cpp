/*
 * Checks how text is measured in terminal cells and split into grapheme clusters. The width goes
 * by cluster, not by code point, so joined emoji and combining marks count once, and escape
 * sequences count nothing. The block functions apply the same measure to text of several lines.
 */
#include "term/width.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessary::term {
namespace {

TEST(StringWidthTest, CountsCellsByGraphemeCluster) {
  struct Case {
    std::string name;
    std::string text;
    int want;
  };
  // The mixed case adds up as 3 for "ns/", 4 for "日本", 1 for a blank, 2 for the emoji, 1 for a
  // blank and 2 for "ok", 13 in all. Characters of ambiguous width count as one cell, so four box
  // drawing characters give 4.
  const Case cases[] = {
      {"ascii", "tessary", 7},
      {"empty", "", 0},
      {"han", "中文字", 6},
      {"japanese kana and kanji", "日本語のテキスト", 16},
      {"hangul syllables", "한국어", 6},
      {"hangul conjoining jamo", "\u1100\u1161\u11A8", 2},
      {"fullwidth forms", "ＡＢＣ１", 8},
      {"halfwidth katakana", "ｶﾀｶﾅ", 4},
      {"combining acute", "e\u0301te\u0301", 3},
      {"several combining marks", "a\u0300\u0301\u0302", 1},
      {"emoji presentation", "😀", 2},
      {"emoji zwj family", "👨‍👩‍👧‍👦", 2},
      {"emoji with skin tone", "👍🏽", 2},
      {"flag", "🇫🇷", 2},
      {"keycap", "1️⃣", 2},
      {"text symbol with vs16", "❤️", 2},
      {"text symbol alone", "❤", 1},
      {"emoji with vs15", "😀\uFE0E", 1},
      {"ambiguous box drawing", "╭──╮", 4},
      {"ambiguous greek and arrows", "αβ→", 3},
      {"ambiguous ellipsis and bullet", "…·", 2},
      {"braille spinner frame", "⠋", 1},
      {"zero width space", "a\u200Bb", 2},
      {"zero width joiner alone", "\u200D", 0},
      {"controls take nothing", "a\tb\x01", 2},
      {"line break takes nothing", "ab\ncd", 4},
      {"sgr ignored", "\x1b[1;38;2;105;231;246mbold\x1b[0m", 4},
      {"osc ignored", "\x1b]8;;https://x\x07link\x1b]8;;\x07", 4},
      {"escape between wide", "中\x1b[31m文\x1b[0m", 4},
      {"mixed", "ns/日本 😀 ok", 13},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringWidth(c.text), c.want) << c.name;
  }
}

TEST(GraphemeIteratorTest, SplitsExtendedClusters) {
  // The flag is two regional indicators and the line break two control characters, yet both pairs
  // must come out as single clusters.
  const std::string text = "ae\u0301👨‍👩‍👧🇯🇵\r\nx";
  std::vector<std::string> got;
  GraphemeIterator it(text);
  std::string_view cluster;
  while (it.Next(&cluster)) {
    // Next hands out a view, so the cluster is copied into a string before the next call changes
    // it.
    got.emplace_back(cluster);
  }
  const std::vector<std::string> want = {"a", "e\u0301", "👨‍👩‍👧", "🇯🇵", "\r\n", "x"};
  EXPECT_EQ(got, want);
}

TEST(GraphemeIteratorTest, InvalidUtf8StillAdvances) {
  // 0xFF cannot occur in UTF-8, and 0xE6 0x97 is a three-byte sequence missing its last byte.
  const std::string text = "a\xff\xe6\x97";
  int clusters = 0;
  GraphemeIterator it(text);
  std::string_view cluster;
  std::size_t bytes = 0;
  while (it.Next(&cluster)) {
    ++clusters;
    bytes += cluster.size();
  }
  // The bytes must add up to the full size, so no invalid byte is dropped or reported twice. How
  // the bad bytes are grouped is left open, hence the mere lower bound on clusters.
  EXPECT_EQ(bytes, text.size());
  EXPECT_GE(clusters, 2);
}

TEST(BlockWidthTest, WidestLineAndHeight) {
  EXPECT_EQ(BlockWidth("ab\n中文字\nc"), 6);
  EXPECT_EQ(BlockHeight("ab\n中文字\nc"), 3);
  // The height is the number of line breaks plus one, so empty text is one line and a trailing
  // break opens another.
  EXPECT_EQ(BlockHeight(""), 1);
  EXPECT_EQ(BlockHeight("a\n"), 2);
}

}  // namespace
}  // namespace tessary::term
