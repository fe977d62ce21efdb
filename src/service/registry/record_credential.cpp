#include <algorithm>
#include <optional>
#include <string>

#include "core/backoff.h"
#include "core/format.h"
#include "core/time.h"
#include "kube/transient.h"
#include "service/encoding/credential_json.h"
#include "service/records/ownership.h"
#include "service/registry/internal.h"
#include "service/registry/registry.h"
#include "service/service.h"

namespace tessary::service {

namespace {

// Concurrent issuers for one account race on the ServiceAccount's
// resourceVersion, and only one of them wins each round. The pause after a
// conflict doubles from 10 ms up to 400 ms, plus a random part of up to the
// pause itself, so that a dozen writers that collided once thin out instead
// of colliding again in step.
constexpr Backoff kConflictBackoff{std::chrono::milliseconds(10), std::chrono::milliseconds(400), 1};

// Pauses after a passing failure (429, 5xx, a broken connection) when the
// server names none.
constexpr Backoff kTransientBackoff{std::chrono::milliseconds(100), std::chrono::seconds(2), 10};

std::size_t AnnotationBytes(const std::map<std::string, std::string>& annotations) {
  std::size_t total = 0;
  for (const auto& [key, value] : annotations) {
    total += key.size() + value.size();
  }
  return total;
}

// The unset instant, or one inside the time range the history reader accepts.
bool InTimeRange(Time t) {
  return IsZero(t) ||
         UnixSecondsInRange(std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
}

// How one attempt ended, beyond its error.
struct Attempt {
  // The update was sent: a failure of it may still have been stored.
  bool wrote = false;
};

// One read-modify-write of the account's history; a lost race surfaces as
// the API server's conflict error from the final update. With `own_may_exist`
// an earlier write may have been stored, so finding this very record again
// means done rather than a duplicate.
Error RecordOnce(const Service& service, const tessary::Context& ctx, std::string_view ns,
                 std::string_view username, std::string_view uid, const Credential& credential, Time now,
                 bool own_may_exist, Attempt& attempt) {
  auto read = service.client.ServiceAccounts().Get(ctx, ns, username);
  if (!read) {
    return read.error();
  }
  kube::ServiceAccount account = std::move(*read);
  if (account.metadata.uid != uid || account.metadata.deletion_timestamp) {
    return Error::New("account changed while recording credential");
  }
  auto existing = ReadCredentials(account);
  if (!existing) {
    return existing.error();
  }

  const Time pruneBefore = now - kCredentialRetention;
  std::vector<Credential> items;
  items.reserve(existing->size() + 1);
  items.push_back(credential);
  for (Credential& item : *existing) {
    // Checked before pruning: an ID seen before is a reuse even if its record is about to go.
    if (item.id == credential.id) {
      if (own_may_exist && EncodeCredential(item) == EncodeCredential(credential)) {
        return {};  // stored by an earlier attempt whose answer was lost
      }
      return Errorf("duplicate credential ID %q", credential.id);
    }
    if (!IsZero(item.expires_at) && item.expires_at < pruneBefore) {
      continue;
    }
    items.push_back(std::move(item));
  }

  std::string document = EncodeCredentialRegistry(items);
  if (document.size() > kMaxCredentialHistoryBytes) {
    return Error::New("credential history exceeds 128 KiB; no unexpired records were removed");
  }
  auto& annotations = account.metadata.annotations;
  annotations[std::string(kCredentialsAnnotation)] = std::move(document);
  annotations.erase(std::string(kLatestCredentialExpiryAnnotation));
  if (!IsZero(credential.expires_at)) {
    annotations[std::string(kLatestCredentialExpiryAnnotation)] = FormatRFC3339Seconds(credential.expires_at);
  }
  if (AnnotationBytes(annotations) > kMaxAnnotationBytes) {
    return Error::New("account annotations exceed 256 KiB");
  }

  // The object carries the resourceVersion just read, so a concurrent write
  // makes this update fail with a conflict instead of being overwritten.
  attempt.wrote = true;
  auto updated = service.client.ServiceAccounts().Update(ctx, account);
  if (!updated) {
    return updated.error();
  }
  return {};
}

}  // namespace

Error internal::RecordCredential(const Service& service, const tessary::Context& ctx, std::string_view ns,
                                 std::string_view username, std::string_view uid,
                                 const Credential& credential, Time now) {
  // A record the history reader would refuse would make the whole history
  // unreadable; it is never written.
  if (!InTimeRange(credential.issued_at) || !InTimeRange(credential.expires_at)) {
    return Errorf("credential %q has a time outside %s", credential.id, kTimeRangeText);
  }
  int conflicts = 0;
  int transient = 0;
  bool own_may_exist = false;
  while (true) {
    Attempt attempt;
    Error err = RecordOnce(service, ctx, ns, username, uid, credential, now, own_may_exist, attempt);
    if (!err) {
      return {};
    }
    std::chrono::microseconds pause{};
    if (IsConflict(err)) {
      if (++conflicts == kRecordAttempts) {
        return err;
      }
      pause = kConflictBackoff.Pause(conflicts - 1);
    } else {
      // The token exists already: a passing failure of the server or the
      // connection must not strand it unrecorded.
      if (!kube::IsTransient(err) || transient == kRecordTransientRetries) {
        return err;
      }
      if (attempt.wrote && !kube::NotCarriedOut(err)) {
        own_may_exist = true;
      }
      const std::optional<std::chrono::seconds> asked = kube::RetryAfter(err);
      pause = asked
                  ? std::chrono::duration_cast<std::chrono::microseconds>(*asked)
                  : std::chrono::duration_cast<std::chrono::microseconds>(kTransientBackoff.Pause(transient));
      ++transient;
      // A pause that outlasts the deadline would end in the deadline's error;
      // the server's own says more.
      if (const auto deadline = ctx.Deadline(); deadline && Context::Clock::now() + pause > *deadline) {
        return err;
      }
    }
    if (Error done = ctx.Sleep(pause)) {
      return done;
    }
  }
}

}  // namespace tessary::service
