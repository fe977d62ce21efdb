#include "core/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary {
namespace {

TEST(TrimUnicodeSpaceTest, TrimsWhiteSpaceOfEveryKindAndStopsAtInvalidBytes) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"alice", "alice"},
      {"  alice  ", "alice"},
      {"\u00a0alice\u3000", "alice"},              // no-break and ideographic space
      {"\u0085\u2028a b\u2009\u205f", "a b"},      // NEL, line separator, thin and math spaces
      {"\u200balice\u200b", "\u200balice\u200b"},  // a zero-width space is not white space
      {" \xff ", "\xff"},
      {"\xe3\x80 ", "\xe3\x80"},       // a cut-off ideographic space is not space
      {"a\xe3\xe3\x80\x80", "a\xe3"},  // the space after an invalid byte still goes
      {"\xc2\xa0\xc2", "\xc2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimUnicodeSpace(c.in), c.want) << testing::PrintToString(c.in);
  }
}

}  // namespace
}  // namespace tessary
