/*
 * Tests how a credential is added to the history kept in a ServiceAccount's annotations: pruning,
 * duplicate and identity checks, size limits, write conflicts and cancellation. A test usually
 * creates team-a/alice with a chosen history, calls internal::RecordCredential through Record, and
 * reads the annotations back from the test cluster. The time is passed in as kT, so ages and
 * expiries are exact. Many tests clear the request log just before the call, because the number of
 * reads and writes is part of what they check.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "account_fixture.h"
#include "service/registry/internal.h"
#include "service/registry/registry.h"
#include "support/credentials.h"

namespace tessary::service {
namespace {

using namespace std::chrono_literals;
using testing::json;

using testsupport::kT;

// A record of alice's credential that names its subject.
Credential AliceCred(std::string id, Time issued, Time expires = Time{}) {
  // Leaving out `expires` keeps the default Time, which stands for a credential without expiry.
  Credential c;
  c.id = std::move(id);
  c.id_source = "jti";
  c.subject = "system:serviceaccount:team-a:alice";
  // Built from c.id because `id` has already been moved from.
  c.kubeconfig_user = "alice-token-" + c.id;
  c.issued_at = issued;
  c.expires_at = expires;
  return c;
}

// Ties the account setup, the call under test and the read-back to one account, team-a/alice. The
// UID returned by Alice has to be handed to Record, which refuses an account whose UID differs.
class RecordCredentialTest : public testing::AccountClusterTest {
 protected:
  // Creates team-a/alice with `history` recorded and returns her UID.
  std::string Alice(const std::vector<Credential>& history = {}, json extra = json::object()) {
    json annotations = std::move(extra);
    // An empty history leaves the annotation out altogether instead of storing an empty list, so a
    // test can start from an account that has never had a recording.
    if (!history.empty()) {
      annotations[std::string(kCredentialsAnnotation)] = EncodeCredentialRegistry(history);
    }
    return Account("team-a", "alice", annotations)["metadata"]["uid"];
  }

  // An account without annotations gives an empty object, so callers can use contains and
  // operator[] directly. A failed read is reported as a test failure and gives null.
  json Annotations() const {
    auto sa = server_->Get("serviceaccounts", "team-a", "alice");
    EXPECT_TRUE(sa) << sa.error().Message();
    return sa ? sa->at("metadata").value("annotations", json::object()) : json();
  }

  // Decodes with ReadCredentials, so the results are in the reader's order, newest issue first. A
  // history that cannot be read fails the test and comes back empty.
  std::vector<Credential> History() const {
    kube::ServiceAccount sa;
    // Kept in a variable because items() only refers to the object it walks; a temporary would be
    // gone before the loop ran.
    const json annotations = Annotations();
    for (const auto& [key, value] : annotations.items()) {
      sa.metadata.annotations[key] = value.get<std::string>();
    }
    auto read = ReadCredentials(sa);
    EXPECT_TRUE(read) << read.error().Message();
    return read ? *read : std::vector<Credential>{};
  }

  // `uid` is the UID the caller believes the account has, and `now` is the time pruning is
  // measured against. An Error that tests true means the recording was refused or failed.
  Error Record(std::string_view uid, const Credential& c, Time now = kT) {
    return internal::RecordCredential(*service_, ctx_, "team-a", "alice", uid, c, now);
  }
};

// Age is counted from expiry, not from issue. A record that expired 31 days before kT goes and one
// that expired 29 days before stays, so the cut lies between the two. The record issued 400 days
// ago stays because it has no expiry.
TEST_F(RecordCredentialTest, PrunesLongExpiredRecordsOnly) {
  const Credential old = AliceCred("expired-31d", kT - 32 * 24h, kT - 31 * 24h);
  const Credential recent = AliceCred("expired-29d", kT - 30 * 24h, kT - 29 * 24h);
  const Credential forever = AliceCred("no-expiry", kT - 400 * 24h);
  const std::string uid = Alice({old, recent, forever});

  const Credential fresh = AliceCred("fresh", kT, kT + 24h);
  ASSERT_FALSE(Record(uid, fresh));

  // The new one first, then the survivors in the order read (newest issue first).
  EXPECT_EQ(History(), (std::vector<Credential>{fresh, recent, forever}));
  // This is kT + 24h, the expiry of the new record. The older record without expiry is still in
  // the history, yet does not make the annotation disappear.
  EXPECT_EQ(Annotations()[std::string(kLatestCredentialExpiryAnnotation)], "2025-03-02T09:30:00Z");
}

TEST_F(RecordCredentialTest, FirstRecordingCreatesTheAnnotations) {
  const std::string uid = Alice();
  // Fractions of a second are cut from the latest-expiry annotation only.
  const Credential c = AliceCred("first", kT + 250ms, kT + 24h + 750ms);
  // Drops the requests made while creating the account, so that the log holds the recording alone.
  server_->ClearRequests();
  ASSERT_FALSE(Record(uid, c));
  // One read and one write when nobody else is writing.
  std::vector<std::string> requests;
  for (const auto& r : server_->Requests()) {
    requests.push_back(r.method + " " + r.path);
  }
  EXPECT_EQ(requests, (std::vector<std::string>{"GET /api/v1/namespaces/team-a/serviceaccounts/alice",
                                                "PUT /api/v1/namespaces/team-a/serviceaccounts/alice"}));
  const json annotations = Annotations();
  EXPECT_EQ(annotations[std::string(kCredentialsAnnotation)], EncodeCredentialRegistry({c}));
  // The expiry is 750 ms past 09:30:00; rounding to the nearest second would have given 09:30:01.
  EXPECT_EQ(annotations[std::string(kLatestCredentialExpiryAnnotation)], "2025-03-02T09:30:00Z");
}

TEST_F(RecordCredentialTest, CredentialWithoutExpiryRemovesTheLatestExpiry) {
  // The foreign annotation shows that an update changes its own keys and carries the others over.
  const std::string uid = Alice({}, {{"other", "kept"}});
  ASSERT_FALSE(Record(uid, AliceCred("with-expiry", kT, kT + 24h)));
  // Without this check the removal below could pass on an annotation that was never written.
  ASSERT_TRUE(Annotations().contains(std::string(kLatestCredentialExpiryAnnotation)));

  // Issued an hour after the first, so it is the newest record. It has no expiry, so the
  // annotation must go although the earlier record, still in the history, has one.
  ASSERT_FALSE(Record(uid, AliceCred("without-expiry", kT + 1h)));
  const json annotations = Annotations();
  EXPECT_FALSE(annotations.contains(std::string(kLatestCredentialExpiryAnnotation))) << annotations.dump();
  EXPECT_EQ(annotations["other"], "kept");
  EXPECT_EQ(History().size(), 2u);
}

TEST_F(RecordCredentialTest, RefusalsLeaveTheAccountUnchanged) {
  // Expired 59 days before kT, hence old enough to be pruned. Its ID still counts as taken:
  // duplicates are looked for among the records read, not among those that survive.
  const Credential prunable = AliceCred("reused", kT - 60 * 24h, kT - 59 * 24h);
  const std::string uid = Alice({prunable});
  // A second account with an unreadable history, and a terminating one.
  Account("team-a", "broken", {{std::string(kCredentialsAnnotation), "{"}});
  json doomed = Account("team-a", "doomed");
  // The finalizer keeps the object in place after Delete, marked as being deleted; without it the
  // account would vanish and the case would be the same as "missing".
  doomed["metadata"]["finalizers"] = {"example.com/hold"};
  ASSERT_TRUE(server_->Update("serviceaccounts", doomed));
  ASSERT_TRUE(server_->Delete("serviceaccounts", "team-a", "doomed"));
  const std::string doomedUID = doomed["metadata"]["uid"];
  const std::string brokenUID = server_->Get("serviceaccounts", "team-a", "broken")->at("metadata")["uid"];

  // One refused recording. An `error` ending in "…" gives just the start of the message, because
  // the rest comes from the decoder; other texts must match in full.
  struct Case {
    std::string name;
    std::string username;
    std::string uid;
    Credential credential;
    std::string error;
  };
  const Case cases[] = {
      {"ID of a record that would be pruned", "alice", uid, AliceCred("reused", kT, kT + 1h),
       R"(duplicate credential ID "reused")"},
      {"another UID", "alice", "0000-other", AliceCred("n1", kT),
       "account changed while recording credential"},
      {"terminating", "doomed", doomedUID, AliceCred("n2", kT), "account changed while recording credential"},
      {"missing", "nobody", uid, AliceCred("n3", kT), R"(serviceaccounts "nobody" not found)"},
      {"unreadable history", "broken", brokenUID, AliceCred("n4", kT),
       "invalid credential history for team-a/broken: …"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Compares the whole stored object rather than the annotations, so a write that left the
    // history alone would be noticed too.
    const json before = Stored("serviceaccounts", "team-a", tc.username);
    server_->ClearRequests();
    Error err = internal::RecordCredential(*service_, ctx_, "team-a", tc.username, tc.uid, tc.credential, kT);
    ASSERT_TRUE(err);
    if (tc.error.ends_with("…")) {
      // The "…" takes three bytes in UTF-8, hence the 3 cut from the end.
      EXPECT_TRUE(err.Message().starts_with(tc.error.substr(0, tc.error.size() - 3))) << err.Message();
    } else {
      EXPECT_EQ(err.Message(), tc.error);
    }
    // Read once, never written, not retried.
    EXPECT_EQ(server_->CountRequests(), 1u);
    EXPECT_EQ(Stored("serviceaccounts", "team-a", tc.username), before);
  }
}

// A record the history reader would refuse is never written: one such item
// would make the whole history unreadable from then on.
TEST_F(RecordCredentialTest, RefusesTimesOutsideTheRange) {
  // The range is half open: 2262-01-01T00:00:00Z is the first instant refused at the top, and
  // 1678-01-01T00:00:00Z, which is -9214560000 seconds, is the first one accepted at the bottom.
  const std::string uid = Alice({});
  const Time kEndOfRange{std::chrono::seconds{9214646400}};  // 2262-01-01T00:00:00Z
  // "late" breaks the rule with its expiry and "early" with its issue time, one second before
  // 1678, so both fields are covered.
  for (const Credential& c :
       {AliceCred("late", kT, kEndOfRange), AliceCred("early", Time{std::chrono::seconds{-9214560001}})}) {
    SCOPED_TRACE(c.id);
    server_->ClearRequests();
    Error err = internal::RecordCredential(*service_, ctx_, "team-a", "alice", uid, c, kT);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "credential \"" + c.id + "\" has a time outside the years 1678 to 2261");
    // The times are checked before the account is even read.
    EXPECT_EQ(server_->CountRequests(), 0u);
  }
  EXPECT_TRUE(History().empty());
}

// Each lost race costs one attempt; a dozen issuers of one account may make
// one of them lose many rounds in a row.
TEST_F(RecordCredentialTest, RetriesWriteConflictsUpToTheAttemptLimit) {
  const std::string uid = Alice({AliceCred("older", kT - 1h, kT + 1h)});

  // One conflict fewer than the attempts allowed, so the last attempt is the one that succeeds.
  ASSERT_FALSE(server_->InjectConflicts("serviceaccounts", "team-a", "alice", kRecordAttempts - 1));
  server_->ClearRequests();
  const Credential c = AliceCred("after-conflicts", kT, kT + 2h);
  ASSERT_FALSE(Record(uid, c));
  EXPECT_EQ(History(), (std::vector<Credential>{c, AliceCred("older", kT - 1h, kT + 1h)}));
  // A conflict sends the recording back to the read, so GETs and PUTs are equal in number.
  // Repeating the PUT alone would send the same outdated version again.
  EXPECT_EQ(server_->CountRequests("GET"), static_cast<std::size_t>(kRecordAttempts));
  EXPECT_EQ(server_->CountRequests("PUT"), static_cast<std::size_t>(kRecordAttempts));

  const json before = Annotations();
  // Now every allowed attempt meets a conflict, and the recording has to give up.
  ASSERT_FALSE(server_->InjectConflicts("serviceaccounts", "team-a", "alice", kRecordAttempts));
  server_->ClearRequests();
  Error err = Record(uid, AliceCred("after-too-many", kT, kT + 3h));
  ASSERT_TRUE(err);
  // The server's last conflict comes back unwrapped, so callers can still recognise it with
  // IsConflict.
  EXPECT_TRUE(IsConflict(err));
  EXPECT_EQ(err.Message(),
            R"(Operation cannot be fulfilled on serviceaccounts "alice": the object has been modified; )"
            "please apply your changes to the latest version and try again");
  EXPECT_EQ(server_->CountRequests("PUT"), static_cast<std::size_t>(kRecordAttempts));
  EXPECT_EQ(Annotations(), before);
}

TEST_F(RecordCredentialTest, ConcurrentRecordingsAreEachKeptOnce) {
  const std::string uid = Alice();
  // A recording meets a conflict when the other writer's PUT lands between its own read and write.
  // The other writer makes three, so one recording can lose at most three times, and
  // kRecordAttempts has to be larger than that.
  constexpr int kWriters = 2;
  constexpr int kEach = 3;
  // Sized before the threads start. Each recording has its own slot, for example writer 1 with i =
  // 2 uses 1 * 3 + 2 = 5, so no lock is needed.
  std::vector<Error> errors(kWriters * kEach);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        const std::string id = "w" + std::to_string(w) + "-" + std::to_string(i);
        errors[w * kEach + i] = Record(uid, AliceCred(id, kT + std::chrono::seconds(i), kT + 1h));
      }
    });
  }
  // All writers must have ended before `errors` and the history are read.
  for (auto& t : writers) {
    t.join();
  }
  for (const Error& err : errors) {
    EXPECT_FALSE(err) << err.Message();
  }
  std::vector<std::string> ids;
  for (const Credential& c : History()) {
    ids.push_back(c.id);
  }
  // The writers use the same issue times, kT to kT + 2s, so the order between their records is not
  // fixed and the IDs are sorted first.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"w0-0", "w0-1", "w0-2", "w1-0", "w1-1", "w1-2"}));
}

// A history of `n` live credentials, each with a long kubeconfig user name so
// that few records reach the limits.
std::vector<Credential> BigHistory(int n, std::size_t userBytes) {
  // Record i is issued i minutes before kT, which gives a newest-first order. All expire at kT +
  // 24h, so pruning cannot make the history smaller.
  std::vector<Credential> items;
  for (int i = 0; i < n; ++i) {
    Credential c = AliceCred("big-" + std::to_string(i), kT - std::chrono::minutes(i), kT + 24h);
    c.kubeconfig_user = std::string(userBytes, 'u');
    items.push_back(std::move(c));
  }
  return items;
}

// The history is padded until adding `atLimit` gives exactly kMaxCredentialHistoryBytes; one more
// character in the new record's user name must then be refused.
TEST_F(RecordCredentialTest, HistoryDocumentLimitIs128KiB) {
  // A stored history that, with `atLimit` added, encodes to exactly the limit.
  const Credential atLimit = AliceCred("next", kT, kT + 24h);
  std::vector<Credential> history = BigHistory(225, 400);
  std::vector<Credential> with = history;
  with.insert(with.begin(), atLimit);
  const std::size_t size = EncodeCredentialRegistry(with).size();
  // The subtraction below is unsigned and would wrap round if the starting size were already above
  // the limit.
  ASSERT_LT(size, kMaxCredentialHistoryBytes);
  // The rest is spread over the user names, each within what a record may hold.
  std::size_t rest = kMaxCredentialHistoryBytes - size;
  // Fills the user names from the front, each up to kMaxCredentialTextBytes, until nothing is
  // left; later records then get zero bytes. Every 'u' adds one byte to the encoded document.
  for (Credential& c : history) {
    const std::size_t add = std::min(rest, kMaxCredentialTextBytes - c.kubeconfig_user.size());
    c.kubeconfig_user += std::string(add, 'u');
    rest -= add;
  }
  // Fails if the records together could not take up the rest, in which case more of them are
  // needed in BigHistory.
  ASSERT_EQ(rest, 0u);
  Credential overLimit = atLimit;
  overLimit.kubeconfig_user += "x";

  struct Case {
    std::string name;
    Credential credential;
    bool fits;
  };
  for (const Case& tc :
       {Case{"exactly at the limit", atLimit, true}, Case{"one byte over", overLimit, false}}) {
    SCOPED_TRACE(tc.name);
    const std::string uid = Alice(history);
    const json before = Annotations();
    Error err = Record(uid, tc.credential);
    if (tc.fits) {
      ASSERT_FALSE(err) << err.Message();
      EXPECT_EQ(Annotations()[std::string(kCredentialsAnnotation)].get<std::string>().size(),
                kMaxCredentialHistoryBytes);
    } else {
      // Refused as a whole: nothing old is dropped to make room.
      ASSERT_TRUE(err);
      EXPECT_EQ(err.Message(), "credential history exceeds 128 KiB; no unexpired records were removed");
      EXPECT_EQ(Annotations(), before);
    }
    // The next round creates team-a/alice again, so the name has to be free.
    ASSERT_TRUE(server_->Delete("serviceaccounts", "team-a", "alice"));
  }
}

TEST_F(RecordCredentialTest, AllAnnotationsLimitIs256KiB) {
  const Credential next = AliceCred("next", kT, kT + 24h);
  const std::string history = EncodeCredentialRegistry({next});
  const std::string expiry = FormatRFC3339Seconds(next.expires_at);
  // The limit counts the keys as well as the values, so both lengths of the two annotations a
  // recording writes are added up.
  const std::size_t ours = kCredentialsAnnotation.size() + history.size() +
                           kLatestCredentialExpiryAnnotation.size() + expiry.size();
  const std::string filler = "example.com/filler";
  // What remains for the filler's value once our two annotations and the filler's own key are
  // taken off.
  const std::size_t exact = kMaxAnnotationBytes - ours - filler.size();

  struct Case {
    std::string name;
    std::size_t fillerBytes;
    bool fits;
  };
  for (const Case& tc :
       {Case{"exactly at the limit", exact, true}, Case{"one byte over", exact + 1, false}}) {
    SCOPED_TRACE(tc.name);
    // The account itself is created below the limit in both cases; it is the recording that brings
    // the total to 256 KiB or one byte past it.
    const std::string uid = Alice({}, {{filler, std::string(tc.fillerBytes, 'f')}});
    Error err = Record(uid, next);
    if (tc.fits) {
      EXPECT_FALSE(err) << err.Message();
    } else {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.Message(), "account annotations exceed 256 KiB");
      EXPECT_FALSE(Annotations().contains(std::string(kCredentialsAnnotation)));
    }
    ASSERT_TRUE(server_->Delete("serviceaccounts", "team-a", "alice"));
  }
}

TEST_F(RecordCredentialTest, CancellationStopsTheRetries) {
  const std::string uid = Alice();
  // Conflicts are waiting, so a recording that ignored the cancelled context would keep meeting
  // them and could end with a conflict error instead.
  ASSERT_FALSE(server_->InjectConflicts("serviceaccounts", "team-a", "alice", 5));
  auto [ctx, cancel] = tessary::Context::WithCancel(ctx_);
  cancel();
  // Called directly because Record passes the fixture's own context, which is not cancelled.
  Error err = internal::RecordCredential(*service_, ctx, "team-a", "alice", uid, AliceCred("c", kT), kT);
  ASSERT_TRUE(err);
  EXPECT_TRUE(IsCanceled(err)) << err.Message();
}

}  // namespace
}  // namespace tessary::service
