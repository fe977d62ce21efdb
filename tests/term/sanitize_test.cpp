#include "term/sanitize.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary::term {
namespace {

TEST(SanitizeTest, RemovesEverythingThatCommandsTheTerminal) {
  struct Case {
    std::string name;
    std::string in;
    std::string want;
  };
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
  EXPECT_EQ(Sanitize("a\nb\tc\r\nd\re\x1b[2Kf", SanitizeKeep::kLineBreaksAndTabs), "a\nb\tc\nd\nef");
}

TEST(SanitizeTest, ResultHasNoControlBytesForAnyByte) {
  // Every single byte and every pair after ESC: nothing below 0x20, no DEL, no C1.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; b += 7) {
      const std::string in = {'\x1b', static_cast<char>(a), static_cast<char>(b), 'z', static_cast<char>(a)};
      const std::string out = Sanitize(in);
      for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        ASSERT_FALSE(c < 0x20 || c == 0x7F) << "byte " << int(c) << " from " << a << "," << b;
        if (c == 0xC2 && i + 1 < out.size()) {
          const auto next = static_cast<unsigned char>(out[i + 1]);
          ASSERT_FALSE(next >= 0x80 && next < 0xA0) << "C1 control from " << a << "," << b;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tessary::term
