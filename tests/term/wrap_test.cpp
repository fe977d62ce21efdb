/*
 * Checks three ways of breaking text into lines of limited cell width. Wrap breaks at word and
 * script boundaries and drops blanks there, HardWrap cuts by cells and keeps blanks, and
 * WrapChinese rebuilds lines only when the text holds Han characters. The last two are not
 * interchangeable with Wrap: WrapChinese leaves other text as long as it was, so one test runs its
 * result through Wrap and checks the width of what comes out.
 */
#include "term/wrap.h"

#include <gtest/gtest.h>

#include <string>

#include "term/width.h"
#include "term/wrap_chinese.h"

namespace tessary::term {
namespace {

// Shared by the tables of the three wrapping functions; the width is in cells.
struct WrapCase {
  std::string name;
  std::string in;
  int width;
  std::string want;
};

TEST(WrapTest, WrapsAtLineBreakOpportunities) {
  // With "你好。世界" at 4, "你好" would fill the line but leave "。" to start the next, so "好" moves down
  // with its mark. A word longer than the width is cut: 21 letters at 5 give four full lines and
  // one letter.
  const WrapCase cases[] = {
      {"fits", "a  b", 10, "a  b"},
      {"two words per line", "the quick brown fox", 10, "the quick\nbrown fox"},
      {"exact width", "hello world", 5, "hello\nworld"},
      {"blanks at the break are dropped", "hello   world", 7, "hello\nworld"},
      {"after a hyphen", "well-known thing", 6, "well-\nknown\nthing"},
      {"long word is cut", "averyveryverylongword", 5, "avery\nveryv\nerylo\nngwor\nd"},
      {"long word after a short one", "ab averyverylong", 5, "ab\navery\nveryl\nong"},
      {"indentation kept", "  indented text here", 10, "  indented\ntext here"},
      {"each line on its own", "ab cd\nef gh", 2, "ab\ncd\nef\ngh"},
      {"empty lines kept", "a\n\nb", 5, "a\n\nb"},
      {"width below one is one", "ab", 0, "a\nb"},
      {"chinese breaks between ideographs", "这是一个很长的中文句子", 10, "这是一个很\n长的中文句\n子"},
      {"closing punctuation never starts a line", "你好。世界", 4, "你\n好。\n世界"},
      {"japanese", "日本語のテキストを折り返す", 8, "日本語の\nテキスト\nを折り返\nす"},
      {"wide char wider than width stays whole", "中文", 1, "中\n文"},
      {"trailing blanks beyond width dropped", "aaa bbb ", 7, "aaa bbb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Wrap(c.in, c.width), c.want) << c.name;
  }
}

TEST(WrapTest, StylingContinuesOnTheNextLine) {
  // A style is closed before the break and opened again after it, so a line can be drawn alone
  // without its color running into what stands beside it.
  EXPECT_EQ(Wrap("\x1b[1mhello world\x1b[0m", 5), "\x1b[1mhello\x1b[0m\n\x1b[1mworld\x1b[0m");
  // A style opened just before a word moves with the word.
  EXPECT_EQ(Wrap("foo \x1b[1mbar\x1b[0m", 3), "foo\n\x1b[1mbar\x1b[0m");
}

TEST(HardWrapTest, CutsByCellsKeepingBlanks) {
  // In "ab  cd" at 3 the two blanks end up on either side of the break. Three wide characters at 3
  // get a line each, because a second one would need 4 cells.
  const WrapCase cases[] = {
      {"ascii", "abcdef", 4, "abcd\nef"},
      {"blanks kept", "ab  cd", 3, "ab \n cd"},
      {"wide", "中文字", 3, "中\n文\n字"},
      {"wide even", "中文字", 4, "中文\n字"},
      {"lines separately", "abc\nde", 2, "ab\nc\nde"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HardWrap(c.in, c.width), c.want) << c.name;
  }
}

TEST(WrapChineseTest, RebuildsLinesWithHanText) {
  // "使用 kubectl" needs 4 + 1 + 7 = 12 cells, more than 8, so the word moves down and the blank
  // before it goes. In "中文  " at 2 the blanks land on the last line, which was not closed by a
  // break and therefore keeps them.
  const WrapCase cases[] = {
      {"no han is unchanged", "hello world, a long line", 5, "hello world, a long line"},
      {"kana only is unchanged", "テキストテキスト", 4, "テキストテキスト"},
      {"sentence without blanks", "这是一个很长的中文句子", 10, "这是一个很\n长的中文句\n子"},
      {"latin word moves to its own line", "使用 kubectl 命令", 8, "使用\nkubectl\n命令"},
      {"long latin run is cut", "中文abcdefghij", 4, "中文\nabcd\nefgh\nij"},
      {"punctuation stays with the character before", "你好。世界", 4, "你\n好。\n世界"},
      {"trailing blank of the last line kept", "中文 ", 10, "中文 "},
      {"closed lines lose trailing blanks", "中文  ", 2, "中\n文\n  "},
      {"empty line kept", "中\n\n文", 4, "中\n\n文"},
      {"japanese with kanji", "日本語のテキスト", 6, "日本語\nのテキ\nスト"},
      {"fits", "中文 ok", 20, "中文 ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WrapChinese(c.in, c.width), c.want) << c.name;
  }
}

TEST(WrapChineseTest, ThenWordWrapKeepsItWithinWidth) {
  const std::string text = "集群 prod-東京 中的服务账号 alice 已有 3 个授权，将在 24 小时后过期。";
  // Four cells are what a Han character and the wide mark that stays with it need, so narrower
  // widths are not tried.
  for (int width = 4; width <= 30; ++width) {
    const std::string wrapped = Wrap(WrapChinese(text, width), width);
    std::size_t start = 0;
    // Including the size itself means an empty line after a final break is checked too. The loop
    // still ends, because the last line sets start to one past the size.
    while (start <= wrapped.size()) {
      std::size_t nl = wrapped.find('\n', start);
      if (nl == std::string::npos) {
        nl = wrapped.size();
      }
      EXPECT_LE(StringWidth(wrapped.substr(start, nl - start)), width) << "width " << width << ":\n"
                                                                       << wrapped;
      start = nl + 1;
    }
  }
}

TEST(ContainsHanTest, DetectsHanScriptOnly) {
  EXPECT_TRUE(ContainsHan("abc中"));
  EXPECT_TRUE(ContainsHan("日本語"));
  EXPECT_FALSE(ContainsHan("カタカナ"));
  EXPECT_FALSE(ContainsHan("한국어"));
  // Ideographic punctuation is shared between scripts, so it does not count as Han; text made only
  // of such marks or of kana passes through WrapChinese unchanged.
  EXPECT_FALSE(ContainsHan("。、"));
  EXPECT_FALSE(ContainsHan("plain"));
}

}  // namespace
}  // namespace tessary::term
