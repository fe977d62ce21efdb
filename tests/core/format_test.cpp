/*
 * Checks text formatting and the error chains built with it. Quote turns bytes into a quoted
 * literal, Sprintf fills verbs, and Errorf does the same but can also link a cause through %w.
 * Those links let Is, As and the kind checks see past the outermost message.
 */
#include "core/format.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

TEST(QuoteTest, EscapesLikeGo) {
  struct Case {
    std::string in;
    std::string want;
  };
  // Bytes that don't form a whole UTF-8 character are escaped one by one: e6 97 is the first two
  // of the three bytes of 日, so it comes out as two \x escapes.
  const Case cases[] = {
      {"alice", R"("alice")"},
      {"日本", "\"日本\""},
      {"\t", R"("\t")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\v", R"("\a\b\f\n\r\v")"},
      {std::string("\x01\x7f", 2), R"("\x01\x7f")"},
      {"\xff", R"("\xff")"},
      {"\xe6\x97", R"("\xe6\x97")"},
      {"\u00a0", R"("\u00a0")"},
      {"\u200b", R"("\u200b")"},
      {"\U000E0001", R"("\U000e0001")"},
      {"", R"("")"},
      {"a b", R"("a b")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quote(c.in), c.want) << c.in;
  }
}

TEST(SprintfTest, Verbs) {
  EXPECT_EQ(Sprintf("unknown command %q; run tessary --help", "x y"),
            "unknown command \"x y\"; run tessary --help");
  EXPECT_EQ(Sprintf("%d of %s %% done", 3, std::string("four")), "3 of four % done");
  // A verb without an argument leaves a marker in the text instead of failing.
  EXPECT_EQ(Sprintf("%s and %s", "one"), "one and %!s(MISSING)");
  EXPECT_EQ(Sprintf("trailing %"), "trailing %");
}

TEST(ErrorfTest, WrapsCauseAndKeepsKind) {
  const Error cause = Error::New(R"(serviceaccounts "alice" not found)", ErrorKind::kNotFound);
  const Error wrapped = Errorf("ensure ServiceAccount: %w", cause);
  EXPECT_EQ(wrapped.Message(), R"(ensure ServiceAccount: serviceaccounts "alice" not found)");
  // The kind comes from the cause, since Errorf was given none.
  EXPECT_TRUE(IsNotFound(wrapped));
  EXPECT_TRUE(wrapped.Is(cause));
  EXPECT_EQ(wrapped.Cause().Message(), cause.Message());

  const Error outer = Errorf("%w (cluster resources may remain; use tessary list to inspect)", wrapped);
  EXPECT_TRUE(outer.Is(cause));
  EXPECT_FALSE(IsConflict(outer));

  const Error plain = Errorf("issue %s: %s", "alice", cause);
  EXPECT_FALSE(plain.Is(cause)) << "%s formats an error without wrapping it";
}

struct TaggedNode : ErrorNode {
  TaggedNode(std::string msg, int tag) : ErrorNode(std::move(msg), ErrorKind::kUnknown, nullptr), tag(tag) {}
  int tag;
};

TEST(ErrorTest, AsFindsTypedLinkAnywhereInChain) {
  const Error tagged = Error::FromNode(std::make_shared<TaggedNode>("tagged", 7));
  const Error chain = Errorf("outer: %w", Errorf("middle: %w", tagged));
  // The tagged node sits two wraps down; As walks to it, and gives null when no link has the type.
  ASSERT_NE(chain.As<TaggedNode>(), nullptr);
  EXPECT_EQ(chain.As<TaggedNode>()->tag, 7);
  EXPECT_EQ(chain.Message(), "outer: middle: tagged");
  EXPECT_EQ(Error::New("x").As<TaggedNode>(), nullptr);
  EXPECT_FALSE(Error());
  EXPECT_EQ(Error().Message(), "");
}

}  // namespace
}  // namespace tessary
