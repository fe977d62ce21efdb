// The check that an issued token stays in its file: what it finds, and that
// its failures never show the token.
#include "support/token_guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"

namespace tessary::testsupport {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The three parts stay separate constants so the cases can leak one part alone and the message
// check can look for each.
const std::string kHeader = "eyJhbGciOiJIUzI1NiIsImtpZCI6ImFiYyJ9";
const std::string kClaims = "eyJzdWIiOiJzeXN0ZW06c2VydmljZWFjY291bnQ6dGVzc2FyeS11c2VyczphbGljZSJ9";
const std::string kSignature = "c2lnbmF0dXJlLW9mLXRoZS10b2tlbi1pbi10aGUtdGVzdA";
// Must stay below its parts: globals in one source file are initialized in order of definition, so
// placed above them it would be built from empty strings.
const std::string kToken = kHeader + "." + kClaims + "." + kSignature;

// A failure message that shows no part of the token.
void ExpectNoTokenIn(const std::string& message) {
  // The 12-character prefix is shorter than the 16 characters named in the "cut short" case, so a
  // message quoting just the start of the token is caught too.
  for (const std::string& part : {kToken, kHeader, kClaims, kSignature, kToken.substr(0, 12)}) {
    EXPECT_THAT(message, Not(HasSubstr(part)));
  }
}

TEST(TokenGuardTest, FindsEveryTraceAndNamesItWithoutTheToken) {
  struct Case {
    const char* name;
    std::string text;
    std::string trace;  // empty: nothing found
  };
  // The token has 36 + 1 + 68 + 1 + 46 = 152 characters, so the cut at 76 falls inside the claims.
  // Each half still holds one whole part, the header or the signature, yet the wrapped cases
  // expect the whole token to be reported: the rejoined text must win over a single part.
  const std::string half = kToken.substr(0, kToken.size() / 2);
  const std::string rest = kToken.substr(kToken.size() / 2);
  const Case cases[] = {
      {"clean", "Credential ID: 3f2a\nKubeconfig user alias: alice-token-3f2a\n", ""},
      {"whole", "token: " + kToken + "\n", "the whole token"},
      {"claims alone", "claims " + kClaims, "its claims (" + std::to_string(kClaims.size()) + " characters)"},
      {"signature alone", "sig=" + kSignature + ";", "its signature"},
      {"cut short", "Token: " + kToken.substr(0, 20) + "…", "its first 16 characters"},
      {"wrapped in a border", "│ " + half + " │\n│ " + rest + "   │\n",
       "the whole token, once everything but token characters is removed"},
      {"wrapped across lines", half + "\n" + rest, "the whole token, once everything"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string trace = TokenTrace(kToken, c.text);
    if (c.trace.empty()) {
      EXPECT_EQ(trace, "");
      EXPECT_TRUE(TokenNowhereElse(kToken, {{"stdout", c.text}}));
      continue;
    }
    // Only the start is compared, so a case may give a shortened description, as "wrapped across
    // lines" does.
    EXPECT_THAT(trace, ::testing::StartsWith(c.trace));
    // The first text is harmless, so the message has to single out the second by its label and
    // leave "stderr" out.
    const ::testing::AssertionResult result =
        TokenNowhereElse(kToken, {{"stderr", "nothing here"}, {"the results screen", c.text}});
    ASSERT_FALSE(result);
    EXPECT_THAT(result.message(), HasSubstr("the results screen shows " + c.trace));
    EXPECT_THAT(result.message(), Not(HasSubstr("stderr")));
    ExpectNoTokenIn(result.message());
  }
}

TEST(TokenGuardTest, OpaqueTokensAndTokensTooShortToLookFor) {
  const std::string opaque = "tcs.QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo";
  // The first part, "tcs", has three characters and must not count as a trace, or ordinary words
  // could match.
  EXPECT_EQ(TokenTrace(opaque, "the header tcs.x is no trace"), "");
  EXPECT_EQ(TokenTrace(opaque, "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo"), "its part 2 (35 characters)");
  // The text is empty, so the failure can come only from the token's length.
  const ::testing::AssertionResult tooShort = TokenNowhereElse("abc", {{"stdout", ""}});
  EXPECT_FALSE(tooShort);
  EXPECT_THAT(tooShort.message(), HasSubstr("too short"));
}

TEST(TokenGuardTest, ReadsTheTokenOfTheFile) {
  TempDir dir;
  const std::string file = dir.Write("alice.kubeconfig",
                                     "apiVersion: v1\nkind: Config\nusers:\n- name: alice-token-1\n"
                                     "  user:\n    token: " +
                                         kToken + "\n");
  EXPECT_EQ(KubeconfigToken(file), kToken);
  // Naming the file's path is allowed; only its token counts.
  EXPECT_TRUE(TokenOnlyInFile(file, {{"stdout", "Wrote " + file + "\n"}}));
  const ::testing::AssertionResult leaked = TokenOnlyInFile(file, {{"stdout", "token " + kToken}});
  EXPECT_FALSE(leaked);
  ExpectNoTokenIn(leaked.message());

  // Nothing to look for is a failure, not a pass.
  const std::string none = dir.Write("none.kubeconfig", "apiVersion: v1\nusers: []\n");
  EXPECT_EQ(KubeconfigToken(none), "");
  // With no texts to search, the missing token alone must cause the failure.
  EXPECT_THAT(TokenOnlyInFile(none, {}).message(), HasSubstr("no token in " + none));
  EXPECT_FALSE(TokenOnlyInFile(dir / "missing.kubeconfig", {}));
  // Malformed YAML gives an empty token, not an exception.
  EXPECT_EQ(KubeconfigToken(dir.Write("bad.kubeconfig", "users: [unclosed")), "");
}

}  // namespace
}  // namespace tessary::testsupport
