#pragma once

#include <chrono>
#include <optional>

#include "core/error.h"

namespace tessary::kube {

// In the chain of a Transport error when no connection to the server could be
// made (refused, unreachable, name not resolved): the request never left.
[[nodiscard]] const Error& ConnectFailedError();

// In the chain of a Transport error when the connection broke while the
// request was sent or its answer awaited: the server may have carried it out.
[[nodiscard]] const Error& ConnectionBrokenError();

// Whether sending the same request again may succeed: the server was
// overloaded (429) or failed (5xx), the request timed out, or the connection
// could not be made or broke. A cancelled or expired context never is.
[[nodiscard]] bool IsTransient(const Error& err);

// Whether the server certainly did not carry out the request: it answered
// 429 Too Many Requests, or no connection could be made. A transient failure
// for which this is false may have taken effect.
[[nodiscard]] bool NotCarriedOut(const Error& err);

// The pause the server asked for before a retry (its Retry-After header, or
// retryAfterSeconds in its Status); nothing when it gave none.
[[nodiscard]] std::optional<std::chrono::seconds> RetryAfter(const Error& err);

}  // namespace tessary::kube
