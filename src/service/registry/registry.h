#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "core/expected.h"
#include "kube/core_v1.h"
#include "service/records/credential.h"
#include "service/records/rfc3339.h"

namespace tessary::service {

// The credential history stored on an account: the version of the document
// format this program writes and accepts, and the size limits it keeps.
inline constexpr int kCredentialRegistryVersion = 1;
// Largest encoded history document, in bytes.
inline constexpr std::size_t kMaxCredentialHistoryBytes = std::size_t{128} * 1024;
// Largest sum of the byte lengths of all annotation keys and values of one
// object: the API server's own limit, checked here so that an oversized update
// fails with our message rather than the server's.
inline constexpr std::size_t kMaxAnnotationBytes = std::size_t{256} * 1024;
// Records that expired longer ago than this are dropped at the next recording.
inline constexpr auto kCredentialRetention = std::chrono::hours(720);
// Attempts of one recording while concurrent writers keep winning the race
// for the ServiceAccount (two to four seconds of pauses at most in between).
inline constexpr int kRecordAttempts = 10;
// Retries of one recording after passing failures of the server or the
// connection (429, 5xx, a broken connection), on top of the conflict attempts.
inline constexpr int kRecordTransientRetries = 8;

// Longest credential ID a record may hold: a token's "jti" is a UUID (36
// bytes) and a local ID one too, so 128 leaves room for other issuers while
// keeping every table that shows the ID narrow.
inline constexpr std::size_t kMaxCredentialIDBytes = 128;
// Longest subject and kubeconfig user name a record may hold: a ServiceAccount
// subject is at most 22 + 63 + 1 + 253 bytes and a user name the account name,
// "-token-" and the ID.
inline constexpr std::size_t kMaxCredentialTextBytes = 512;

// Why `credential` is not a record this program could have written (an empty,
// over-long or non-printable ID, an unknown ID source, an over-long or
// non-printable subject or kubeconfig user), naming the field and never its
// value; empty when it is valid. IDs, subjects and user names are visible ASCII.
[[nodiscard]] std::string CredentialRecordProblem(const Credential& credential);

// A credential history as shown to people: the valid records, newest issue
// time first, and one line per record set aside as invalid, naming its place
// in the document ("items[0]: credential ID is 200000 bytes, more than 128").
struct CredentialHistory {
  std::vector<Credential> credentials;
  std::vector<std::string> set_aside;
};

// The credential history of `serviceAccount` for display: as ReadCredentials,
// but a record that breaks the record rules is set aside instead of failing
// the whole history. A document that is not valid JSON, has another version,
// lacks its items or repeats an ID is still an error.
[[nodiscard]] Expected<CredentialHistory> ReadCredentialHistory(const kube::ServiceAccount& serviceAccount);

// The credential history of `serviceAccount`, newest issue time first (equal
// issue times keep their stored order), for operations that write it back. An
// absent or empty annotation is an empty history. A document that is not valid
// JSON, has another version, lacks its items, repeats an ID or holds any record
// that CredentialRecordProblem refuses is an error that names the ServiceAccount.
[[nodiscard]] Expected<std::vector<Credential>> ReadCredentials(const kube::ServiceAccount& serviceAccount);

// The history document for `items` as compact JSON: "version" then "items",
// each item in its credential JSON form, in the order given.
[[nodiscard]] std::string EncodeCredentialRegistry(const std::vector<Credential>& items);

// How many credentials are still valid at one instant.
struct CredentialCount {
  int unexpired = 0;
  Time earliest_expiry{};  // earliest expiry among the unexpired ones; zero when none

  bool operator==(const CredentialCount&) const = default;
};

// Counts the credentials whose Status at `now` is "unexpired" and finds the
// earliest expiry among them.
[[nodiscard]] CredentialCount CredentialSummary(const std::vector<Credential>& credentials, Time now);

}  // namespace tessary::service
