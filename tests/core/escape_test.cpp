#include "core/escape.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdio>
#include <string>

#include "core/utf8.h"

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

// Characters that draw nothing would make "view" + U+200B look like "view";
// emoji sequences keep the joiners and selectors they are drawn with.
TEST(EscapeControlsTest, EscapesCharactersThatDrawNothing) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"zero-width space", "view\u200b", "view\\u200b"},
      {"byte order mark", "\ufeffview", "\\ufeffview"},
      {"soft hyphen", "ad\u00admin", "ad\\u00admin"},
      {"line and paragraph separators", "a\u2028b\u2029", "a\\u2028b\\u2029"},
      {"hangul filler", "\u3164", "\\u3164"},
      {"tag characters", "x\U000E0041\U000E007F", "x\\U000e0041\\U000e007f"},
      {"word joiner and zero-width non-joiner", "a\u2060b\u200cc", "a\\u2060b\\u200cc"},
      {"variation selector after a letter", "a\ufe0f", "a\\ufe0f"},
      {"joiner between letters", "a\u200db", "a\\u200db"},
      {"joiner after an emoji at the end", "\U0001F600\u200d", "\U0001F600\\u200d"},
      {"joiner before a letter", "\U0001F600\u200da", "\U0001F600\\u200da"},
      {"second selector", "\u2764\ufe0f\ufe0f", "\u2764\ufe0f\\ufe0f"},
      {"family", "\U0001F468\u200d\U0001F469\u200d\U0001F467", "\U0001F468\u200d\U0001F469\u200d\U0001F467"},
      {"heart on fire", "\u2764\ufe0f\u200d\U0001F525", "\u2764\ufe0f\u200d\U0001F525"},
      {"rainbow flag", "\U0001F3F3\ufe0f\u200d\U0001F308", "\U0001F3F3\ufe0f\u200d\U0001F308"},
      {"skin tone in a sequence", "\U0001F469\U0001F3FD\u200d\U0001F4BB",
       "\U0001F469\U0001F3FD\u200d\U0001F4BB"},
      {"keycap", "#\ufe0f\u20e3", "#\ufe0f\u20e3"},
      {"text presentation", "\u2764\ufe0e", "\u2764\ufe0e"},
      {"joiner after an invalid byte", "\U0001F600\xff\u200d\U0001F600", "\U0001F600\\xff\\u200d\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeControls(c.in), c.want);
    EXPECT_EQ(EscapeControls(EscapeControls(c.in)), c.want);
  }
}

// Whether `c` draws nothing, by the Unicode properties themselves.
bool DrawsNothingByProperty(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  const int type = u_charType(cp);
  return u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0 || type == U_FORMAT_CHAR ||
         type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Every code point between letters, and each one that draws nothing also
// alone and between two emoji: what is printed holds no character that draws
// nothing (a joiner or a selector after the emoji aside), each such character
// comes out as its own \u or \U escape, and every other character at or
// above U+00A0 prints as it is.
TEST(EscapeControlsTest, SweepOfTheCodeSpace) {
  const std::string grin = "\U0001F600";
  for (char32_t c = 0xA0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) {
      continue;
    }
    std::string raw;
    AppendUtf8(raw, c);
    const bool hidden = DrawsNothingByProperty(c);
    char escape[16];
    std::snprintf(escape, sizeof escape, c < 0x10000 ? "\\u%04x" : "\\U%08x", static_cast<unsigned>(c));
    ASSERT_EQ(EscapeControls("x" + raw + "x"), "x" + (hidden ? std::string(escape) : raw) + "x")
        << std::hex << unsigned(c);
    if (!hidden) {
      continue;
    }
    ASSERT_EQ(EscapeControls(raw), escape) << std::hex << unsigned(c);
    const std::string between = EscapeControls(grin + raw + grin);
    for (std::size_t i = 0; i < between.size();) {
      const Utf8Char ch = DecodeUtf8(between, i);
      i += ch.length;
      const bool emojiPart = ch.cp == 0x200D || ch.cp == 0xFE0E || ch.cp == 0xFE0F;
      ASSERT_TRUE(emojiPart || !DrawsNothingByProperty(ch.cp)) << std::hex << unsigned(c);
    }
  }
}

TEST(EscapeControlsTest, TruncateCutsAtACharacterAndSaysSo) {
  EXPECT_EQ(Truncate("short", 5), "short");
  EXPECT_EQ(Truncate("abcdef", 3), "abc\u2026 (truncated)");
  // "é" is two bytes; a cut inside it keeps neither.
  EXPECT_EQ(Truncate("ab\u00e9", 3), "ab\u2026 (truncated)");
}

}  // namespace
}  // namespace tessary
