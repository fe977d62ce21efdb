/*
 * Pins the JSON form of a Credential in both directions. Sample() supplies one fully filled value,
 * and the encoding and round-trip tests alter copies of it. The encoder's text is compared byte
 * for byte, then fed back through the parser, while hand-written texts show what the parser
 * accepts beyond the encoder's own output and how it words its refusals.
 */
#include "service/encoding/credential_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tessary::service {
namespace {

Credential Sample() {
  Credential c;
  c.id = "5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f";
  c.id_source = "jti";
  c.subject = "system:serviceaccount:team-a:alice";
  c.kubeconfig_user = "alice-token-5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f";
  // 1740821400 is 2025-03-01T09:30:00Z and the expiry lies 86400 seconds later, which gives the
  // two dates in the expected text.
  c.issued_at = Time{std::chrono::seconds{1740821400}};
  c.expires_at = Time{std::chrono::seconds{1740907800}};
  return c;
}

TEST(CredentialJsonTest, EncodesInMemberOrder) {
  EXPECT_EQ(EncodeCredential(Sample()),
            R"({"id":"5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f","idSource":"jti",)"
            R"("subject":"system:serviceaccount:team-a:alice",)"
            R"("kubeconfigUser":"alice-token-5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f",)"
            R"("issuedAt":"2025-03-01T09:30:00Z","expiresAt":"2025-03-02T09:30:00Z"})");
  Credential local = Sample();
  local.id_source = "local";
  // An empty subject drops out of the text altogether, but a zero time is still written, as year
  // 0001. The added 250000000 ns appear as ".25", without trailing zeros.
  local.subject.clear();
  local.issued_at += std::chrono::nanoseconds{250000000};
  local.expires_at = Time{};
  EXPECT_EQ(EncodeCredential(local),
            R"({"id":"5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f","idSource":"local",)"
            R"("kubeconfigUser":"alice-token-5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f",)"
            R"("issuedAt":"2025-03-01T09:30:00.25Z","expiresAt":"0001-01-01T00:00:00Z"})");
}

TEST(CredentialJsonTest, RoundTrips) {
  Credential noExpiry = Sample();
  noExpiry.expires_at = Time{};
  noExpiry.subject = "<odd & \u2028 text>";
  // A single nanosecond is lost unless all nine fractional digits are written and read back.
  noExpiry.issued_at += std::chrono::nanoseconds{1};
  for (const Credential& c : {Sample(), noExpiry, Credential{}}) {
    auto back = ParseCredential(EncodeCredential(c));
    ASSERT_TRUE(back) << back.error().Message();
    EXPECT_EQ(*back, c) << EncodeCredential(c);
  }
}

TEST(CredentialJsonTest, ReadsOffsetsAndToleratesMissingMembers) {
  auto c = ParseCredential(
      R"({"id":"x","idSource":"local","issuedAt":"2025-03-01T10:30:00+01:00","expiresAt":null,"extra":[1]})");
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(c->id, "x");
  EXPECT_EQ(c->subject, "");
  EXPECT_EQ(c->kubeconfig_user, "");
  // 10:30 at +01:00 is 09:30 UTC, the sample's instant. The null expiry reads as the zero time,
  // and the unknown member is ignored.
  EXPECT_EQ(c->issued_at, Sample().issued_at);
  EXPECT_TRUE(IsZero(c->expires_at));
}

TEST(CredentialJsonTest, Refusals) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"[1]", "credential must be a JSON object"},
      {R"({"id":7})", "credential member id: expected a string"},
      {R"({"subject":true})", "credential member subject: expected a string"},
      {R"({"issuedAt":1740821400})", "credential member issuedAt: expected a string"},
      {R"({"expiresAt":"tomorrow"})", R"(credential member expiresAt: invalid RFC 3339 time "tomorrow")"},
      {R"({"expiresAt":""})", R"(credential member expiresAt: invalid RFC 3339 time "")"},
  };
  for (const auto& c : cases) {
    auto got = ParseCredential(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().Message(), c.want);
  }
  // A syntax error names the byte offset only: the text may hold a token.
  auto syntax = ParseCredential(R"({"id":"SECRET" x})");
  ASSERT_FALSE(syntax);
  // The count starts at one: the stray x is the 16th byte.
  EXPECT_EQ(syntax.error().Message(), "invalid JSON at byte 16");
}

}  // namespace
}  // namespace tessary::service
