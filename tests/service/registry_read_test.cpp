/*
 * Checks how a credential history, kept as one JSON annotation on a service account, is read,
 * written and summed up. A case assembles the JSON from text, hangs it on an account and compares
 * the decoded records or the error text. ReadCredentials refuses the whole history over one bad
 * record, while ReadCredentialHistory sets that record aside and returns the rest. The encoder is
 * compared with literal text first, then its output goes back through ReadCredentials, so the two
 * must agree on the format. Times hang on the fixed instant kT or on literal dates, so no result
 * depends on the clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/records/ownership.h"
#include "service/registry/registry.h"
#include "support/credentials.h"

namespace tessary::service {
namespace {

using namespace std::chrono_literals;

using testsupport::Cred;
using testsupport::kT;

// The fixed namespace and name give the "team-a/alice" found in the expected error texts. A
// nullopt leaves the annotation off altogether, while an empty string stores one that is present
// but empty; the reader must treat both as an empty history.
kube::ServiceAccount AccountWith(std::optional<std::string> history) {
  kube::ServiceAccount sa;
  sa.metadata.namespace_name = "team-a";
  sa.metadata.name = "alice";
  if (history) {
    sa.metadata.annotations[std::string(kCredentialsAnnotation)] = *history;
  }
  return sa;
}

// Keeps the order of the records, so one comparison of the result checks both which records came
// back and how they were sorted.
std::vector<std::string> IDs(const std::vector<Credential>& items) {
  std::vector<std::string> ids;
  for (const Credential& c : items) {
    ids.push_back(c.id);
  }
  return ids;
}

// One stored item in its JSON form.
std::string Item(const std::string& id, const std::string& issuedAt, const std::string& expiresAt = "",
                 const std::string& source = "jti") {
  // The arguments are pasted in without JSON escaping. A quote or backslash in an ID would change
  // the document itself instead of testing the ID.
  std::string out = R"({"id":")" + id + R"(","idSource":")" + source +
                    R"(","kubeconfigUser":"u","issuedAt":")" + issuedAt + R"(")";
  // Without an expiry the member is left out; an empty string there would be a time that has to be
  // parsed.
  if (!expiresAt.empty()) {
    out += R"(,"expiresAt":")" + expiresAt + R"(")";
  }
  return out + "}";
}

TEST(ReadCredentials, AcceptsEmptyHistoriesAndOrdersNewestFirst) {
  struct Case {
    std::string name;
    std::optional<std::string> annotation;
    std::vector<std::string> ids;
  };
  const std::string a = Item("a", "2025-03-01T09:00:00Z");
  const std::string b = Item("b", "2025-03-02T09:00:00Z", "2025-03-03T09:00:00Z");
  const std::string c = Item("c", "2025-03-03T09:00:00Z");
  // Both ties carry the same issue time, and the case below stores tie-2 ahead of tie-1. A sort
  // that fell back to the ID would return tie-1 first and fail.
  const std::string tie1 = Item("tie-1", "2025-03-02T09:00:00Z");
  const std::string tie2 = Item("tie-2", "2025-03-02T09:00:00Z");
  // In the repeated-member case the first version (2) and the first items (an ID that is a number)
  // would each be refused. It reads as empty only if the later version 1 and the later empty array
  // replace them.
  const Case cases[] = {
      {"no annotation", std::nullopt, {}},
      {"empty annotation", "", {}},
      {"empty items", R"({"version":1,"items":[]})", {}},
      {"unknown members ignored", R"({"version":1,"items":[],"note":"x"})", {}},
      {"repeated member: the last counts", R"({"version":2,"items":[{"id":7}],"version":1,"items":[]})", {}},
      {"stored oldest first", R"({"version":1,"items":[)" + a + "," + b + "," + c + "]}", {"c", "b", "a"}},
      {"equal issue times keep stored order",
       R"({"version":1,"items":[)" + a + "," + tie2 + "," + c + "," + tie1 + "]}",
       {"c", "tie-2", "tie-1", "a"}},
      {"local IDs",
       R"({"version":1,"items":[)" + Item("l", "2025-03-01T09:00:00Z", "", "local") + "]}",
       {"l"}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto read = ReadCredentials(AccountWith(tc.annotation));
    // Must stop the test on an error, because the next line dereferences the result.
    ASSERT_TRUE(read) << read.error().Message();
    EXPECT_EQ(IDs(*read), tc.ids);
  }
}

TEST(ReadCredentials, DecodesEveryField) {
  auto read = ReadCredentials(AccountWith(
      R"({"version":1,"items":[{"id":"j1","idSource":"jti","subject":"system:serviceaccount:team-a:alice",)"
      R"("kubeconfigUser":"alice-token-j1","issuedAt":"2025-03-01T09:30:00Z","expiresAt":"2025-03-02T10:30:00+01:00"}]})"));
  ASSERT_TRUE(read) << read.error().Message();
  ASSERT_EQ(read->size(), 1u);
  // kT is 2025-03-01T09:30:00Z. The stored expiry 10:30 at +01:00 is 09:30 UTC on 2 March, which
  // is kT + 24h, so the offset has to be applied for the records to compare equal.
  Credential want = Cred("j1", kT, kT + 24h);
  want.subject = "system:serviceaccount:team-a:alice";
  want.kubeconfig_user = "alice-token-j1";
  EXPECT_EQ(read->front(), want);
}

TEST(ReadCredentials, RefusesBrokenDocuments) {
  struct Case {
    std::string name;
    std::string annotation;
    std::string error;  // exact, or a prefix when it ends in "…"
  };
  // Both records use the ID "dup". The pair must be refused although one expired long before the
  // other was issued, so expired records may not be dropped ahead of the duplicate check.
  const std::string expired = Item("dup", "2025-01-01T00:00:00Z", "2025-01-02T00:00:00Z");
  const std::string live = Item("dup", "2025-03-01T00:00:00Z", "2099-01-01T00:00:00Z");
  // The wording tells three stages apart. "invalid credential history" means the text does not
  // parse or a value has the wrong type; "unsupported" means it parses, but the version is not 1
  // or the items are null or missing; "invalid credential record" means that a record breaks a
  // rule, such as 129 bytes of ID where 128 are allowed.
  const Case cases[] = {
      {"not JSON", "{not json", "invalid credential history for team-a/alice: …"},
      {"truncated", R"({"version":1,"items":[)", "invalid credential history for team-a/alice: …"},
      {"not an object", "[]", "invalid credential history for team-a/alice: …"},
      {"items not an array", R"({"version":1,"items":{}})", "invalid credential history for team-a/alice: …"},
      {"version as text", R"({"version":"1","items":[]})", "invalid credential history for team-a/alice: …"},
      {"item of the wrong type", R"({"version":1,"items":[{"id":7,"idSource":"jti"}]})",
       "invalid credential history for team-a/alice: …"},
      {"bad time", R"({"version":1,"items":[{"id":"a","idSource":"jti","issuedAt":"yesterday"}]})",
       "invalid credential history for team-a/alice: …"},
      {"null items", R"({"version":1,"items":null})", "unsupported credential history for team-a/alice"},
      {"missing items", R"({"version":1})", "unsupported credential history for team-a/alice"},
      {"version 2", R"({"version":2,"items":[]})", "unsupported credential history for team-a/alice"},
      {"missing version", R"({"items":[]})", "unsupported credential history for team-a/alice"},
      {"null document", "null", "unsupported credential history for team-a/alice"},
      {"repeated member: the last counts", R"({"version":1,"items":[],"version":2})",
       "unsupported credential history for team-a/alice"},
      {"duplicate IDs, one expired", R"({"version":1,"items":[)" + live + "," + expired + "]}",
       "invalid credential record for team-a/alice"},
      {"empty ID", R"({"version":1,"items":[)" + Item("", "2025-03-01T00:00:00Z") + "]}",
       "invalid credential record for team-a/alice"},
      {"unknown ID source",
       R"({"version":1,"items":[)" + Item("x", "2025-03-01T00:00:00Z", "", "token") + "]}",
       "invalid credential record for team-a/alice"},
      {"ID longer than 128 bytes",
       R"({"version":1,"items":[)" + Item(std::string(129, 'a'), "2025-03-01T00:00:00Z") + "]}",
       "invalid credential record for team-a/alice"},
      {"ID with a zero-width space",
       R"({"version":1,"items":[)" + Item("view\u200b", "2025-03-01T00:00:00Z") + "]}",
       "invalid credential record for team-a/alice"},
      {"null item", R"({"version":1,"items":[null]})",
       "invalid credential history for team-a/alice: items[0]: expected an object"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto read = ReadCredentials(AccountWith(tc.annotation));
    ASSERT_FALSE(read);
    const std::string& got = read.error().Message();
    if (tc.error.ends_with("…")) {
      // The ellipsis takes more than one byte in UTF-8, so its own size is cut off, not a single
      // char.
      const std::string prefix = tc.error.substr(0, tc.error.size() - std::string("…").size());
      // Asks for some detail after the prefix as well; a message that ended at the colon would
      // fail.
      EXPECT_TRUE(got.starts_with(prefix) && got.size() > prefix.size()) << got;
    } else {
      EXPECT_EQ(got, tc.error);
    }
  }
}

TEST(EncodeCredentialRegistry, WritesTheCompactDocument) {
  Credential c = Cred("5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f", kT, kT + 24h);
  c.subject = "system:serviceaccount:team-a:alice";
  c.kubeconfig_user = "alice-token-5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f";
  // The text is compared whole, so the order of the members and the absence of spaces are part of
  // the format.
  EXPECT_EQ(EncodeCredentialRegistry({c}),
            R"({"version":1,"items":[{"id":"5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f","idSource":"jti",)"
            R"("subject":"system:serviceaccount:team-a:alice",)"
            R"("kubeconfigUser":"alice-token-5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f",)"
            R"("issuedAt":"2025-03-01T09:30:00Z","expiresAt":"2025-03-02T09:30:00Z"}]})");
  // An empty list must come out as [] and not as null, since the reader refuses null items as
  // unsupported.
  EXPECT_EQ(EncodeCredentialRegistry({}), R"({"version":1,"items":[]})");

  // No subject, no expiry, characters that need escaping; and it reads back the same.
  Credential odd = Cred("l-1", kT + 500ms, Time{}, "local");
  odd.kubeconfig_user = "a<b>&\"\\\n";
  // The empty subject is left out, but the unset expiry is written as the first instant of year 1.
  // The extra 500 ms appear as ".5", without trailing zeros.
  EXPECT_EQ(
      EncodeCredentialRegistry({odd}),
      R"({"version":1,"items":[{"id":"l-1","idSource":"local","kubeconfigUser":"a\u003cb\u003e\u0026\"\\\n",)"
      R"("issuedAt":"2025-03-01T09:30:00.5Z","expiresAt":"0001-01-01T00:00:00Z"}]})");
  // A line feed is no character a recorded name may hold, so the read-back
  // uses the same name without it.
  odd.kubeconfig_user = "a<b>&\"\\";
  // odd was issued 500 ms after c, so this order is already newest first and the sort on reading
  // leaves it as it is.
  auto back = ReadCredentials(AccountWith(EncodeCredentialRegistry({odd, c})));
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(*back, (std::vector<Credential>{odd, c}));
}

// Display reads set a record that breaks the record rules aside, name it by
// its place and keep the others; a repeated ID still spoils the whole history.
TEST(ReadCredentialHistory, SetsAsideInvalidRecordsByPlace) {
  struct Case {
    std::string name;
    std::string item;
    // The reason without its "items[0]: " place; empty when the record is expected to be kept.
    std::string set_aside;
  };
  const std::string at = "2025-03-01T00:00:00Z";
  // Offsets count bytes from zero: the space in "a b" is at 1, and the zero-width space after
  // "view" starts at 4. An ID of exactly 128 bytes is still kept. In the last case the raw string
  // holds the JSON escape \n, which becomes a real line feed only once decoded.
  const Case cases[] = {
      {"200,000-byte ID", Item(std::string(200000, 'x'), at), "credential ID is 200000 bytes, more than 128"},
      {"128-byte ID is kept", Item(std::string(128, 'x'), at), ""},
      {"empty ID", Item("", at), "credential ID is empty"},
      {"ID with a space", Item("a b", at), "credential ID has a byte outside visible ASCII at offset 1"},
      {"ID with a zero-width space", Item("view\u200b", at),
       "credential ID has a byte outside visible ASCII at offset 4"},
      {"unknown source", Item("x", at, "", "token"), "credential ID source is neither jti nor local"},
      {"subject of 513 bytes",
       R"({"id":"s","idSource":"jti","subject":")" + std::string(513, 's') + R"(","issuedAt":")" + at +
           R"("})",
       "subject is 513 bytes, more than 512"},
      {"kubeconfig user with a line feed",
       R"({"id":"k","idSource":"jti","kubeconfigUser":"a\nb","issuedAt":")" + at + R"("})",
       "kubeconfig user has a byte outside visible ASCII at offset 1"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const std::string good = Item("good", "2025-03-02T00:00:00Z");
    // The record under test is stored first but issued a day before "good", which would sort ahead
    // of it. The expected items[0] therefore means the place in the stored array, not in the
    // sorted result.
    auto read = ReadCredentialHistory(AccountWith(R"({"version":1,"items":[)" + tc.item + "," + good + "]}"));
    ASSERT_TRUE(read) << read.error().Message();
    if (tc.set_aside.empty()) {
      EXPECT_TRUE(read->set_aside.empty());
      EXPECT_EQ(read->credentials.size(), 2u);
      continue;
    }
    EXPECT_EQ(read->set_aside, std::vector<std::string>{"items[0]: " + tc.set_aside});
    EXPECT_EQ(IDs(read->credentials), std::vector<std::string>{"good"});
  }

  const std::string dup = Item("dup", "2025-03-01T00:00:00Z");
  // The two "dup" records are identical and have an invalid one between them. Being equal does not
  // excuse the repetition, and setting the middle record aside does not hide it.
  auto repeated = ReadCredentialHistory(AccountWith(R"({"version":1,"items":[)" + dup + "," +
                                                    Item("", "2025-03-01T00:00:00Z") + "," + dup + "]}"));
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().Message(), "invalid credential record for team-a/alice");
}

TEST(CredentialSummary, CountsOnlyUnexpiredCredentials) {
  struct Case {
    std::string name;
    std::vector<Credential> credentials;
    // The number of unexpired credentials and the earliest expiry among them, or Time{} when there
    // are none.
    CredentialCount want;
  };
  // In the mixed case "e" ended 24 hours ago and "k" has no expiry, so neither counts; "u" alone
  // remains, giving 1 and kT + 5h. An expiry equal to the current time counts as expired.
  const Case cases[] = {
      {"none", {}, {0, Time{}}},
      {"expired, unexpired and unknown",
       {Cred("e", kT - 48h, kT - 24h), Cred("u", kT - 1h, kT + 5h), Cred("k", kT - 2h)},
       {1, kT + 5h}},
      {"earliest of several, whatever the order",
       {Cred("late", kT, kT + 9h), Cred("early", kT, kT + 1h), Cred("mid", kT, kT + 3h)},
       {3, kT + 1h}},
      {"expiring exactly now is expired", {Cred("now", kT - 1h, kT)}, {0, Time{}}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(CredentialSummary(tc.credentials, kT), tc.want);
  }
}

}  // namespace
}  // namespace tessary::service
