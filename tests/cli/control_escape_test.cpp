/*
 * Checks a stream buffer that turns control characters into visible escapes and leaves tabs, line
 * feeds and multi-byte text as they were. The table is run twice, once with a single write and
 * once byte by byte, and both ways must give the same text.
 */
#include "cli/control_escape.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

namespace tessary::cli {
namespace {

std::string Through(const std::string& text, bool byteByByte = false) {
  std::stringstream sink;
  {
    // The inner block ends the buffer's life before the sink is read, so a lead byte still waiting
    // for its second byte is in the result.
    ControlEscapingBuffer buffer(sink.rdbuf());
    std::ostream out(&buffer);
    if (byteByByte) {
      for (char c : text) {
        out.put(c);
        out.flush();
      }
    } else {
      out << text;
    }
  }
  return sink.str();
}

TEST(ControlEscapeTest, ControlsBecomeVisibleTextStays) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"plain table", "NAME  ROLE\nalice\tview\n", "NAME  ROLE\nalice\tview\n"},
      {"title and clear screen", "\x1b]0;pwned\a\x1b[2Jcluster-admin",
       "\\x1b]0;pwned\\x07\\x1b[2Jcluster-admin"},
      {"carriage return hides a line", "ok\rDENIED", "ok\\x0dDENIED"},
      {"delete", "a\x7f", "a\\x7f"},
      {"C1 CSI",
       "a\xc2\x9b"
       "2J",
       "a\\u009b2J"},
      {"Latin-1 text is kept", "caf\xc3\xa9 \xc2\xa0\xc2\xb7", "caf\xc3\xa9 \xc2\xa0\xc2\xb7"},
      {"Chinese and the middle dot", "命名空间 · Role/reader", "命名空间 · Role/reader"},
      {"lead byte at the very end", "x\xc2", "x\xc2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Through(c.in), c.want) << c.name;
    EXPECT_EQ(Through(c.in, true), c.want) << c.name << " (one byte per write)";
  }
}

}  // namespace
}  // namespace tessary::cli
