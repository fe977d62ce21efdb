/*
 * Checks the filter that text passes through before it is shown on the terminal. Escape sequences
 * and control characters are removed, malformed UTF-8 becomes U+FFFD, and characters that draw
 * nothing are spelled out as escapes unless the caller asks to keep them. Tables of named cases
 * pin down single rules, and two sweeps, one over bytes and one over code points, look for
 * anything the tables miss.
 */
#include "term/sanitize.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>

#include "core/utf8.h"

namespace tessary::term {
namespace {

TEST(SanitizeTest, RemovesEverythingThatCommandsTheTerminal) {
  struct Case {
    std::string name;
    std::string in;
    std::string want;
  };
  // Some literals are split in two because a hex escape takes in every hex digit that follows:
  // "\x07ctx" would read the c as part of the number. Malformed input yields one U+FFFD per bad
  // byte here, so ff c0 af gives three and the cut-off e6 97 gives two.
  const Case cases[] = {
      {"plain", "kind-cluster", "kind-cluster"},
      {"unicode kept", "prod-東京 ✓ é", "prod-東京 ✓ é"},
      {"sgr", "\x1b[31mred\x1b[0m", "red"},
      {"clear screen and home", "a\x1b[2J\x1b[Hb", "ab"},
      {"window title osc bel",
       "\x1b]0;pwned\x07"
       "ctx",
       "ctx"},
      {"window title osc st", "\x1b]2;pwned\x1b\\ctx", "ctx"},
      {"osc 52 clipboard write", "\x1b]52;c;ZWNobyBoaQ==\x07x", "x"},
      {"hyperlink", "\x1b]8;;http://evil\x1b\\text\x1b]8;;\x1b\\", "text"},
      {"dcs", "a\x1bP1$qm\x1b\\b", "ab"},
      {"unterminated osc swallows rest", "ok\x1b]0;title", "ok"},
      {"csi private mode", "\x1b[?1049lx", "x"},
      {"charset designation", "\x1b(0q\x1b(B", "q"},
      {"two byte esc",
       "\x1b"
       "cname",
       "name"},
      {"lone esc at end", "name\x1b", "name"},
      {"c1 csi as utf-8", "a\u009b31mb", "ab"},
      {"c1 osc as utf-8", "a\u009d0;t\u009cb", "ab"},
      {"other c1 controls", "a\u0085b\u0080", "ab"},
      {"raw 8-bit csi byte is not passed through",
       "a\x9b"
       "31mb",
       "a\uFFFD31mb"},
      {"invalid utf-8", "x\xff\xc0\xafy", "x\uFFFD\uFFFD\uFFFDy"},
      {"truncated utf-8 at end", "x\xe6\x97", "x\uFFFD\uFFFD"},
      {"c0 controls",
       "a\x01\x07\x08\x7f"
       "b",
       "ab"},
      {"line breaks and tabs dropped", "a\nb\tc\r\nd", "abcd"},
      {"nul", std::string("a\0b", 3), "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sanitize(c.in), c.want) << c.name;
  }
}

TEST(SanitizeTest, CanKeepLineBreaksAndTabs) {
  // A carriage return before a line feed is dropped, while a lone one becomes a line feed:
  // "c\r\nd\re" comes out as "c\nd\ne". The erase sequence still goes.
  EXPECT_EQ(Sanitize("a\nb\tc\r\nd\re\x1b[2Kf", SanitizeKeep::kLineBreaksAndTabs), "a\nb\tc\nd\nef");
}

TEST(SanitizeTest, ResultHasNoControlBytesForAnyByte) {
  // Every single byte and every pair after ESC: nothing below 0x20, no DEL, no C1.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; b += 7) {
      // The byte stands both right after ESC and again after z, so it is tried inside a sequence
      // and on its own. With 256 first bytes and 37 second ones this makes 9472 inputs.
      const std::string in = {'\x1b', static_cast<char>(a), static_cast<char>(b), 'z', static_cast<char>(a)};
      const std::string out = Sanitize(in);
      for (std::size_t i = 0; i < out.size(); ++i) {
        // Plain char may be signed, and then bytes from 0x80 up would be negative and wrongly
        // count as below 0x20.
        const auto c = static_cast<unsigned char>(out[i]);
        ASSERT_FALSE(c < 0x20 || c == 0x7F) << "byte " << int(c) << " from " << a << "," << b;
        // UTF-8 encodes U+0080 to U+009F as C2 followed by 80 to 9F, so a C1 control shows up as
        // this pair. C2 A0 and above are ordinary characters.
        if (c == 0xC2 && i + 1 < out.size()) {
          const auto next = static_cast<unsigned char>(out[i + 1]);
          ASSERT_FALSE(next >= 0x80 && next < 0xA0) << "C1 control from " << a << "," << b;
        }
      }
    }
  }
}

// The screen shows what a name really is: characters that draw nothing come
// out as \u escapes, while emoji sequences still draw as one picture.
TEST(SanitizeTest, ShowsCharactersThatDrawNothing) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  // A joiner stays when it links two emoji, as in the family, but is spelled out when nothing
  // follows it. Removing the colour sequence must not hide that. Code points above U+FFFF use the
  // long form with eight digits.
  const Case cases[] = {
      {"zero-width space", "view\u200b", "view\\u200b"},
      {"byte order mark, soft hyphen", "\ufeffad\u00admin", "\\ufeffad\\u00admin"},
      {"separators", "a\u2028b\u2029", "a\\u2028b\\u2029"},
      {"bidirectional override", "rlo\u202eoge", "rlo\\u202eoge"},
      {"hangul filler and a tag", "\u3164\U000E0041", "\\u3164\\U000e0041"},
      {"escape sequence between emoji and joiner", "\U0001F600\x1b[31m\u200d", "\U0001F600\\u200d"},
      {"family", "\U0001F468\u200d\U0001F469\u200d\U0001F467", "\U0001F468\u200d\U0001F469\u200d\U0001F467"},
      {"heart on fire", "\u2764\ufe0f\u200d\U0001F525", "\u2764\ufe0f\u200d\U0001F525"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sanitize(c.in), c.want);
    // Cleaning twice must change nothing more: the escapes written by the first pass are plain
    // ASCII text.
    EXPECT_EQ(Sanitize(Sanitize(c.in)), c.want);
  }  // The user's own typing keeps them: an emoji arrives one character at a time.
  EXPECT_EQ(Sanitize("\u200d", SanitizeKeep::kNothing, SanitizeInvisible::kKeep), "\u200d");
  EXPECT_EQ(Sanitize("a\u200b\x1b[2J", SanitizeKeep::kNothing, SanitizeInvisible::kKeep), "a\u200b");
}

// Every code point between letters: nothing that draws nothing survives, and
// every other character from U+00A0 on is drawn as it is.
TEST(SanitizeTest, SweepOfTheCodeSpaceLeavesNothingInvisible) {
  // The sweep starts at U+00A0 because the controls below it are removed, not spelled out.
  for (char32_t c = 0xA0; c <= 0x10FFFF; ++c) {
    // Surrogates are not characters and have no valid UTF-8 form.
    if (c >= 0xD800 && c <= 0xDFFF) {
      continue;
    }
    std::string raw;
    AppendUtf8(raw, c);
    const auto cp = static_cast<UChar32>(c);
    const int type = u_charType(cp);
    // ICU's Unicode properties serve as an independent yardstick for what is invisible.
    const bool hidden = u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0 ||
                        type == U_FORMAT_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
    // Letters on both sides keep a joiner or variation selector from being accepted as part of an
    // emoji sequence.
    const std::string out = Sanitize("x" + raw + "x");
    if (hidden) {
      ASSERT_TRUE(out.starts_with("x\\") && out.find(raw) == std::string::npos) << std::hex << unsigned(c);
    } else {
      ASSERT_EQ(out, "x" + raw + "x") << std::hex << unsigned(c);
    }
  }
}

}  // namespace
}  // namespace tessary::term
