/*
 * Feeds tab-separated text through a TabWriter into a string stream and compares the aligned
 * result byte for byte. A table of inputs covers the padding rules, then two tests cover buffering
 * and a stream that has failed. Text is held back until Flush, so a table is compared only after
 * it, and a false Error from Flush means success.
 */
#include "cli/tabwriter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tessary::cli {
namespace {

struct TableCase {
  const char* name;
  std::string input;
  std::string want;
};

TEST(TabWriterTest, AlignsColumnBlocks) {
  // A cell is as wide as the widest in its block plus two. For a and bbb that is 3 + 2 = 5, so a
  // gets four spaces and bbb two.
  const TableCase cases[] = {
      {"empty", "", ""},
      {"no tabs", "plain\ntext\n", "plain\ntext\n"},
      {"one column padded to widest plus two", "a\tx\nbbb\ty\n", "a    x\nbbb  y\n"},
      {"trailing text does not widen", "a\tlong trailing text\nbb\tz\n", "a   long trailing text\nbb  z\n"},
      {"header and rows", "USERNAME\tNAMESPACE\tUID\nalice\ttessary-users\tu-1\nbob\tt\tu-2\n",
       "USERNAME  NAMESPACE      UID\nalice     tessary-users  u-1\nbob       t              u-2\n"},
      {"empty cells are padded too", "\tb\n\t\n", "  b\n  \n"},
      {"cell ended by tab at line end", "a\t\nbb\t\n", "a   \nbb  \n"},
      // A line without a cell in a column ends that column's block; the next
      // block is measured on its own.
      {"blocks split by a line without tabs", "a\t1\nlonger-cell\t2\nbreak\nx\t3\n",
       "a            1\nlonger-cell  2\nbreak\nx  3\n"},
      // The first column's block spans all three lines, the second only the
      // first two lines.
      {"nested blocks", "a\tbb\tc\naaa\tb\tc\nz\tend\n", "a    bb  c\naaa  b   c\nz    end\n"},
      {"fewer cells in the middle line end the inner block", "a\tb\tc\nd\te\nf\tgg\th\n",
       "a  b  c\nd  e\nf  gg  h\n"},
      {"widths count characters not bytes", "—\tx\nab\ty\n日本語\tz\n", "—    x\nab   y\n日本語  z\n"},
      {"an invalid byte counts as one", "\xff\xfe\tx\nabc\ty\n", "\xff\xfe   x\nabc  y\n"},
      {"last line without newline", "a\tb\ncc\td", "a   b\ncc  d"},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    TabWriter tw(out);
    tw.Write(c.input);
    ASSERT_FALSE(tw.Flush());
    EXPECT_EQ(out.str(), c.want);
  }
}

TEST(TabWriterTest, NothingBeforeFlushAndPiecesJoin) {
  std::ostringstream out;
  TabWriter tw(out);
  tw.Write("GRANT ID\tSCOPE\n");
  // This cell is ended by the tab in the next piece. Its width comes from GRANT ID, 8 + 2 = 10, so
  // abc gets seven spaces.
  tw.Write("abc");
  tw.Write("\tcluster\n");
  EXPECT_EQ(out.str(), "");
  ASSERT_FALSE(tw.Flush());
  EXPECT_EQ(out.str(), "GRANT ID  SCOPE\nabc       cluster\n");
  // The buffer starts over after a flush.
  tw.Write("x\ty\n");
  ASSERT_FALSE(tw.Flush());
  // The stream keeps the first table, while x is padded to 3 and not 10: old widths are not
  // carried over.
  EXPECT_EQ(out.str(), "GRANT ID  SCOPE\nabc       cluster\nx  y\n");
}

TEST(TabWriterTest, FlushReportsAFailedStream) {
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  TabWriter tw(out);
  tw.Write("a\tb\n");
  EXPECT_EQ(tw.Flush().Message(), "write table: output stream failed");
}

}  // namespace
}  // namespace tessary::cli
