#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "kube/json.h"

namespace tessary::kube {

// The metav1.Status an API server sends with a failed request.
struct StatusCause {
  std::string type{};  // "reason" on the wire
  std::string message{};
  std::string field{};
};

struct StatusDetails {
  std::string name{};
  std::string group{};
  std::string kind{};
  std::string uid{};
  std::vector<StatusCause> causes{};
  int retry_after_seconds = 0;
};

struct Status {
  std::string status{};  // "Success" or "Failure"
  std::string message{};
  std::string reason{};  // NotFound, AlreadyExists, Conflict, Forbidden, ...
  int code = 0;          // the HTTP status code
  StatusDetails details{};
};

// An API error: its text is the server's message, exactly as the standard
// client shows it (serviceaccounts "alice" not found); its kind follows the
// reason, or the HTTP code when the reason is not a known one.
class StatusError : public ErrorNode {
 public:
  explicit StatusError(Status status);
  const Status& status() const { return status_; }

 private:
  Status status_;
};

// The error kind for a reason and code, as the standard client's predicates
// decide: a known reason wins, otherwise the code.
[[nodiscard]] ErrorKind KindForStatus(std::string_view reason, int code);

// Wraps a Status into an Error whose node is a StatusError.
[[nodiscard]] Error NewStatusError(Status status);

// What a request was about, for the wording of errors without a Status body.
struct RequestTarget {
  std::string method{};    // GET, POST, ...
  std::string resource{};  // plural, empty for raw paths
  std::string group{};
  std::string name{};
};

// The error for a response with a status code outside 2xx: the Status in the
// body when there is one with status "Failure", otherwise the standard
// client's generic wording for the code (text bodies quoted at most 2 KiB).
// A Retry-After header of whole seconds becomes the details' retry_after_seconds.
[[nodiscard]] Error ErrorFromResponse(int code, std::string_view content_type, std::string_view body,
                                      const RequestTarget& target, std::string_view retry_after = {});

// Decodes a Status object from JSON; nothing when it is not one.
[[nodiscard]] std::optional<Status> DecodeStatus(const Json& json);

}  // namespace tessary::kube
