/*
 * Sorts request errors for a caller deciding whether to retry. A Status in the error decides
 * alone, by its code; without one, the marker errors that Transport::Do wraps into its failures
 * are looked for.
 */
#include "kube/transient.h"

#include "kube/status_error.h"
#include "kube/transport_limits.h"

namespace tessary::kube {
namespace {

constexpr int kTooManyRequests = 429;

const Status* StatusOf(const Error& err) {
  const auto* status = err.As<StatusError>();
  return status != nullptr ? &status->status() : nullptr;
}

}  // namespace

const Error& ConnectFailedError() {
  static const Error kErr = Error::New("no connection to the server could be made");
  return kErr;
}

const Error& ConnectionBrokenError() {
  static const Error kErr = Error::New("the connection to the server broke");
  return kErr;
}

bool IsTransient(const Error& err) {
  if (!err || IsCanceled(err)) {
    return false;
  }
  if (const Status* status = StatusOf(err)) {
    return status->code == kTooManyRequests || status->code >= 500;
  }
  return err.Is(ConnectFailedError()) || err.Is(ConnectionBrokenError()) || err.Is(ReplyLostError()) ||
         err.Is(ErrorKind::kTimeout);
}

// Narrower than IsTransient: a 503 or a broken connection is transient yet gives false here, since
// the request may have taken effect.
bool NotCarriedOut(const Error& err) {
  if (const Status* status = StatusOf(err)) {
    return status->code == kTooManyRequests;
  }
  return err.Is(ConnectFailedError());
}

std::optional<std::chrono::seconds> RetryAfter(const Error& err) {
  const Status* status = StatusOf(err);
  // Zero is the field's default and means no pause was given.
  if (status == nullptr || status->details.retry_after_seconds <= 0) {
    return std::nullopt;
  }
  return std::chrono::seconds(status->details.retry_after_seconds);
}

}  // namespace tessary::kube
