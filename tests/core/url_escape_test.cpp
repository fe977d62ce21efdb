/*
 * Checks two URL escapers byte by byte: the query form turns a space into + and so must write a
 * real + as %2B, while the path form writes a space as %20 and leaves + alone.
 */
#include "core/url_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary {
namespace {

TEST(QueryEscapeTest, EscapesLikeAQueryComponent) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"app.kubernetes.io/managed-by=tessary,a b~", "app.kubernetes.io%2Fmanaged-by%3Dtessary%2Ca+b~"},
      {"arn:aws:eks:eu-west-1:1:cluster/prod", "arn%3Aaws%3Aeks%3Aeu-west-1%3A1%3Acluster%2Fprod"},
      {"a b+c", "a+b%2Bc"},
      {"Az09-_.~", "Az09-_.~"},
      {"%/?#&=", "%25%2F%3F%23%26%3D"},
      {"\xc3\xa9", "%C3%A9"},
      {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QueryEscape(c.in), c.want) << c.in;
  }
}

TEST(PathEscapeTest, KeepsPathSubDelimitersAndEscapesSlash) {
  // The slash must become %2F, or one path segment would read as two.
  EXPECT_EQ(PathEscape("a/b c:d"), "a%2Fb%20c:d");
  EXPECT_EQ(PathEscape("!$&'()*+,;=:@-_.~"), "!$&'()*+,;=:@-_.~");
  EXPECT_EQ(PathEscape("?#%\xc3\xa9"), "%3F%23%25%C3%A9");
}

}  // namespace
}  // namespace tessary
