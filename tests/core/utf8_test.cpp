#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/escape.h"
#include "core/format.h"

namespace tessary {
namespace {

TEST(DecodeUtf8Test, DecodesOneCodePointOrOneInvalidByte) {
  struct Case {
    std::string text;
    char32_t cp;
    std::size_t length;
    bool valid;
    bool truncated;
  };
  const Case cases[] = {
      {"a", U'a', 1, true, false},
      {"\xc3\xa9", U'\u00e9', 2, true, false},
      {"\xe2\x80\x94", U'\u2014', 3, true, false},
      {"\xf0\x9f\x98\x80", U'\U0001F600', 4, true, false},
      {"\xf4\x8f\xbf\xbf", U'\U0010FFFF', 4, true, false},
      {"\x80", kReplacementChar, 1, false, false},  // a lone continuation byte
      {"\xff", kReplacementChar, 1, false, false},
      {"\xc0\xaf", kReplacementChar, 1, false, false},          // overlong
      {"\xe0\x80\xaf", kReplacementChar, 1, false, false},      // overlong
      {"\xed\xa0\x80", kReplacementChar, 1, false, false},      // a surrogate
      {"\xf4\x90\x80\x80", kReplacementChar, 1, false, false},  // past U+10FFFF
      {"\xe2\x41", kReplacementChar, 1, false, false},          // cut off by another character
      {"\xe2\x80", kReplacementChar, 1, false, true},           // cut off by the end: more may come
      {"\xf0", kReplacementChar, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const Utf8Char got = DecodeUtf8(c.text, 0);
    EXPECT_EQ(got.cp, c.cp);
    EXPECT_EQ(got.length, c.length);
    EXPECT_EQ(got.valid, c.valid);
    EXPECT_EQ(got.truncated, c.truncated);
  }
}

TEST(DecodeUtf8Test, AppendUtf8WritesWhatDecodes) {
  for (const char32_t cp :
       {U'\0', U'a', U'\u007f', U'\u0080', U'\u07ff', U'\u0800', U'\uffff', U'\U00010000', U'\U0010FFFF'}) {
    std::string text;
    AppendUtf8(text, cp);
    const Utf8Char got = DecodeUtf8(text, 0);
    EXPECT_TRUE(got.valid) << static_cast<unsigned>(cp);
    EXPECT_EQ(got.cp, cp);
    EXPECT_EQ(got.length, text.size());
  }
}

TEST(RuneCountTest, CountsCharactersAndInvalidBytes) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"abc", 3},
      {"—", 1},
      {"日本", 2},
      {"😀", 1},
      {"\xff", 1},
      {"\xe2\x80", 2},      // a truncated sequence: each byte alone
      {"\xc0\xaf", 2},      // an overlong form
      {"\xed\xa0\x80", 3},  // a surrogate
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(RuneCount(text), want) << testing::PrintToString(text);
  }
}

// Every writer that escapes outside text treats each byte of an invalid
// sequence on its own, so one bad byte never swallows the character after it.
TEST(DecodeUtf8Test, WritersEscapeEachInvalidByteAlone) {
  EXPECT_EQ(Quote("\xe2\x80"
                  "a\xed\xa0\x80"),
            R"("\xe2\x80a\xed\xa0\x80")");
  EXPECT_EQ(EscapeControls("\xf0\x9f\x98"
                           "b\xc0\xaf"),
            R"(\xf0\x9f\x98b\xc0\xaf)");
}

}  // namespace
}  // namespace tessary
