/*
 * Checks how a token, the reported expiry and the current time are turned into a credential
 * record. Claims that can be read supply the ID, subject and times, and gaps are filled with a
 * locally made UUID, the current time and the reported expiry. The helpers build three-part tokens
 * around arbitrary claims, so each case varies little but the claims text. Control characters are
 * the one token problem here that makes the whole call fail.
 */
#include "service/issue/new_credential.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "core/base64.h"
#include "service/issue/uuid.h"
#include "support/credentials.h"

namespace tessary::service {
namespace {

using namespace std::chrono_literals;

// Without the 123 ms this is 2025-03-01 09:30:00 UTC, or 1740821400, the iat used in the tokens
// below. The fraction is what tells a time taken from a claim apart from one that fell back to the
// clock.
const Time kNow = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + 9h + 30min + 123ms;
// Likewise equal to the exp claim 1740907800 plus 123 ms, so the two sources of expiry cannot be
// confused.
const Time kReported = kNow + 24h;

std::string B64URL(const std::string& text) { return Base64URLEncode(text); }

// The first and last parts are the same for all claims, so tokens made here differ only in the
// middle part.
std::string JWT(const std::string& claims) {
  return "eyJhbGciOiJSUzI1NiJ9." + B64URL(claims) + ".c2lnbmF0dXJl";
}

using testsupport::kUUIDv4;

TEST(NewCredentialTest, TakesTheTokensClaims) {
  const std::string token =
      JWT(R"({"aud":["https://kubernetes.default.svc"],"exp":1740907800,"iat":1740821400,)"
          R"("jti":"5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f","sub":"system:serviceaccount:team-a:alice"})");
  auto c = NewCredential(token, "alice", kReported, kNow);
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(c->id, "5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f");
  EXPECT_EQ(c->id_source, "jti");
  EXPECT_EQ(c->subject, "system:serviceaccount:team-a:alice");
  // The kubeconfig user name is the account, "-token-" and the credential ID, so two tokens for
  // one account do not share an entry name.
  EXPECT_EQ(c->kubeconfig_user, "alice-token-5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f");
  EXPECT_EQ(c->issued_at, Time{std::chrono::seconds{1740821400}});
  EXPECT_EQ(c->expires_at, Time{std::chrono::seconds{1740907800}});
  EXPECT_EQ(c->AuditID(), "JTI=5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f");
}

// Tokens whose claims are partly or wholly unusable: which parts of the
// credential come from the token and which are made locally.
TEST(NewCredentialTest, FallsBackPerClaim) {
  // localID selects the group of ID checks in the loop; the other expected fields are compared in
  // each case.
  struct Case {
    std::string name;
    std::string token;
    bool localID;
    std::string subject;
    Time issued;
    Time expires;
  };
  const Time kIat{std::chrono::seconds{1740821400}};
  const Time kExp{std::chrono::seconds{1740907800}};
  // Two kinds of fallback are mixed here. A claim that is absent, empty, null, zero or negative is
  // replaced on its own: "no jti" still keeps the subject and both times. A claim of the wrong
  // type, out of range or with unacceptable text discards all of them: "jti not text" has the
  // subject "s" in its token yet expects an empty one.
  for (const Case& c : {
           Case{"no jti", JWT(R"({"sub":"s","iat":1740821400,"exp":1740907800})"), true, "s", kIat, kExp},
           Case{"empty jti", JWT(R"({"jti":"","sub":"s"})"), true, "s", kNow, kReported},
           Case{"zero and negative times", JWT(R"({"jti":"j","iat":0,"exp":-5})"), false, "", kNow,
                kReported},
           Case{"null members", JWT(R"({"jti":null,"sub":null,"iat":null})"), true, "", kNow, kReported},
           Case{"opaque token", "opaque-token-without-dots", true, "", kNow, kReported},
           Case{"two parts", "a." + B64URL(R"({"jti":"j"})"), true, "", kNow, kReported},
           Case{"four parts", JWT(R"({"jti":"j"})") + ".x", true, "", kNow, kReported},
           Case{"claims not JSON", "a." + B64URL("not json") + ".c", true, "", kNow, kReported},
           Case{"claims an array", JWT(R"(["jti","j"])"), true, "", kNow, kReported},
           Case{"padded base64", "a." + B64URL(R"({"jti":"j"})") + "==.c", true, "", kNow, kReported},
           Case{"standard base64 alphabet", "a.eyJqdGkiOiJqIn0+.c", true, "", kNow, kReported},
           Case{"jti not text", JWT(R"({"jti":7,"sub":"s"})"), true, "", kNow, kReported},
           Case{"iat a fraction", JWT(R"({"jti":"j","iat":1.5})"), true, "", kNow, kReported},
           Case{"exp as text", JWT(R"({"jti":"j","exp":"1740907800"})"), true, "", kNow, kReported},
           Case{"exp beyond any instant", JWT(R"({"jti":"j","exp":99999999999999})"), true, "", kNow,
                kReported},
           // 2262-04-11: it fits nanoseconds, but the history reader refuses it.
           Case{"exp past 2261", JWT(R"({"jti":"j","exp":9223372036})"), true, "", kNow, kReported},
           Case{"iat before 1678", JWT(R"({"jti":"j","iat":-9214560001})"), true, "", kNow, kReported},
           // IDs and subjects the history reader would set aside.
           Case{"jti of 129 bytes", JWT(R"({"jti":")" + std::string(129, 'j') + R"(","sub":"s"})"), true, "",
                kNow, kReported},
           Case{"jti with a zero-width space", JWT(R"({"jti":"j\u200b","sub":"s"})"), true, "", kNow,
                kReported},
           Case{"subject with a space", JWT(R"({"jti":"j","sub":"a b"})"), true, "", kNow, kReported},
       }) {
    SCOPED_TRACE(c.name);
    auto cred = NewCredential(c.token, "bob", kReported, kNow);
    ASSERT_TRUE(cred) << cred.error().Message();
    if (c.localID) {
      // A local ID is random, so only its shape can be checked, and the user name below is built
      // from whatever ID came back.
      EXPECT_TRUE(std::regex_match(cred->id, kUUIDv4)) << cred->id;
      EXPECT_EQ(cred->id_source, "local");
      // A local ID does not occur in the token, so there is no JTI to offer for matching audit
      // records.
      EXPECT_EQ(cred->AuditID(), "");
    } else {
      // The cases that keep the token's ID all use "j", so the table needs no column for it.
      EXPECT_EQ(cred->id, "j");
      EXPECT_EQ(cred->id_source, "jti");
    }
    EXPECT_EQ(cred->kubeconfig_user, "bob-token-" + cred->id);
    EXPECT_EQ(cred->subject, c.subject);
    EXPECT_EQ(cred->issued_at, c.issued);
    EXPECT_EQ(cred->expires_at, c.expires);
  }
}

TEST(NewCredentialTest, LastSecondOf2261IsAClaimLikeAnyOther) {
  // 9214646399 is 2261-12-31 23:59:59 UTC, the last accepted second; together with the refused
  // 2262 value in the table above it pins the upper limit.
  auto c = NewCredential(JWT(R"({"jti":"j","exp":9214646399})"), "bob", kReported, kNow);
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(c->expires_at, Time{std::chrono::seconds{9214646399}});
}

// The token is written into a kubeconfig and sent in a header by whoever
// uses it; one with a line break or NUL is refused, not written.
TEST(NewCredentialTest, RefusesTokensWithControlCharacters) {
  // The first token is well formed apart from its trailing newline, so it shows that the token is
  // refused rather than trimmed. The NUL case passes its length of 7 because a plain literal would
  // end at the NUL.
  for (const std::string& token : {JWT(R"({"jti":"j"})") + "\n", std::string("abc\0def", 7),
                                   std::string("a\r\nb"), std::string("tab\there"), std::string("del\x7f")}) {
    auto c = NewCredential(token, "bob", kReported, kNow);
    ASSERT_FALSE(c) << token;
    EXPECT_EQ(c.error().Message(), "TokenRequest returned a token with control characters");
  }
}

TEST(NewCredentialTest, NoReportedExpiryStaysZero) {
  // An opaque token has no exp claim and Time{} means that no expiry was reported, so neither
  // source has a value. The expiry must stay zero and must not be filled from the clock.
  auto c = NewCredential("opaque", "bob", Time{}, kNow);
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_TRUE(IsZero(c->expires_at));
  EXPECT_EQ(c->Status(kNow), "unknown");
}

TEST(NewCredentialTest, LocalIDsAreFreshVersion4UUIDs) {
  std::set<std::string> seen;
  // insert reports false for a value already in the set, so one repeat among the 200 IDs fails the
  // test.
  for (int i = 0; i < 200; ++i) {
    auto id = NewUUID();
    ASSERT_TRUE(id) << id.error().Message();
    EXPECT_TRUE(std::regex_match(*id, kUUIDv4)) << *id;
    EXPECT_TRUE(seen.insert(*id).second) << "repeated " << *id;
  }
}

}  // namespace
}  // namespace tessary::service
