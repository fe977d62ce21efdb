/*
 * Turns a failed HTTP answer into a StatusError. ErrorFromResponse first tries to read the body as
 * a Status object through DecodeStatus; if that does not yield a Failure, GenericStatus makes one
 * up from the HTTP code and the request's target. Both paths end in NewStatusError, where
 * KindForStatus sorts the result into an ErrorKind. Server text is passed through Quoted before it
 * becomes part of a message.
 */
#include "kube/status_error.h"

#include <algorithm>
#include <cctype>

#include "core/escape.h"
#include "core/format.h"

namespace tessary::kube {
namespace {

// Limits how much of a plain text body is looked at, before trimming and the tighter limit for
// quoting.
constexpr size_t kMaxUnstructuredText = 2048;

// How much of a server's message an error quotes. The server writes what it
// likes there (a webhook's answer, a proxy's page), so it is cut to a size
// that fits a line and its control characters are escaped: a line feed in it
// could otherwise pass for a line of our own output.
constexpr size_t kMaxQuotedMessage = 512;

// Cutting comes before escaping, so the limit applies to the server's own text and no escape
// sequence is cut in half; the escaped result may be longer than the limit.
std::string Quoted(std::string_view message) { return EscapeControls(Truncate(message, kMaxQuotedMessage)); }

std::string Lower(std::string_view text) {
  std::string out(text);
  // The parameter is unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char above 127 can be.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Returns a view into the caller's text, which must outlive it; text that is all whitespace gives
// an empty view.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// The generic Status for a body that is not one, worded as the standard client does.
Status GenericStatus(int code, const RequestTarget& target, const std::string& server_message) {
  Status s;
  s.status = "Failure";
  s.code = code;
  s.reason = "Unknown";
  // These defaults remain for codes below 500 that have no case of their own, such as 410.
  s.message =
      Sprintf("the server responded with the status code %d but did not return more information", code);
  switch (code) {
    case 409:
      // A conflict on a POST is taken to mean that the name is already in use; with other methods
      // it is a clash with the object's current state.
      s.reason = target.method == "POST" ? "AlreadyExists" : "Conflict";
      s.message = "the server reported a conflict";
      break;
    case 404:
      s.reason = "NotFound";
      s.message = "the server could not find the requested resource";
      break;
    case 400:
      s.reason = "BadRequest";
      s.message = "the server rejected our request for an unknown reason";
      break;
    case 401:
      s.reason = "Unauthorized";
      s.message = "the server has asked for the client to provide credentials";
      break;
    case 403:
      s.reason = "Forbidden";
      s.message = server_message;  // says who tried to do what
      break;
    case 406:
      s.reason = "NotAcceptable";
      s.message = server_message;
      break;
    case 415:
      s.reason = "UnsupportedMediaType";
      s.message = server_message;
      break;
    case 405:
      s.reason = "MethodNotAllowed";
      s.message = "the server does not allow this method on the requested resource";
      break;
    case 422:
      s.reason = "Invalid";
      s.message = "the server rejected our request due to an error in our request";
      break;
    case 503:
      s.reason = "ServiceUnavailable";
      s.message = "the server is currently unable to handle the request";
      break;
    case 504:
      s.reason = "Timeout";
      s.message =
          "the server was unable to return a response in the time allotted, but may still be processing "
          "the request";
      break;
    case 429:
      s.reason = "TooManyRequests";
      s.message = "the server has received too many requests and has asked us to try again later";
      break;
    default:
      // Reached for codes such as 500 and 502, since 503 and 504 have their own cases.
      if (code >= 500) {
        s.reason = "InternalError";
        s.message =
            Sprintf("an error on the server (%q) has prevented the request from succeeding", server_message);
      }
  }
  // Says what was attempted. A GET of "web" in resource "deployments" and group "apps" that meets
  // a 404 ends in "(get deployments.apps web)"; without a name it ends in "(get
  // deployments.apps)".
  if (!target.resource.empty()) {
    const std::string qualified =
        target.group.empty() ? target.resource : target.resource + "." + target.group;
    s.message = target.name.empty()
                    ? Sprintf("%s (%s %s)", s.message, Lower(target.method), qualified)
                    : Sprintf("%s (%s %s %s)", s.message, Lower(target.method), qualified, target.name);
  }
  s.details.name = target.name;
  s.details.group = target.group;
  s.details.kind = target.resource;
  // Keeps the server's text as a cause, since most of the messages above do not include it.
  s.details.causes.push_back({"UnexpectedServerResponse", server_message, ""});
  return s;
}

// A Retry-After header in whole seconds (the form API servers send); 0 when
// absent, malformed or an HTTP date. A day at most: no retry waits longer.
int RetryAfterSeconds(std::string_view header) {
  constexpr int kMaxSeconds = 24 * 60 * 60;
  header = Trim(header);
  if (header.empty()) {
    return 0;
  }
  int seconds = 0;
  for (const char c : header) {
    if (c < '0' || c > '9') {
      // One character that is not a digit voids the whole header, so "1.5", "-5" and a date all
      // give 0.
      return 0;
    }
    // The limit is applied at each digit, so the sum never exceeds 86400 * 10 + 9 and cannot
    // overflow an int. "120" runs through 1, 12 and 120, while "999999" reaches 86400 at the fifth
    // digit and stays there.
    seconds = std::min(kMaxSeconds, seconds * 10 + (c - '0'));
  }
  return seconds;
}

}  // namespace

// The base class is initialized before the members, so it reads the message, reason and code
// before status is moved into status_.
StatusError::StatusError(Status status)
    : ErrorNode(status.message, KindForStatus(status.reason, status.code), nullptr),
      status_(std::move(status)) {}

// Looks at the reason first, then at the exact code, then at whether the code is 500 or above. A
// listed reason settles the matter: "BadRequest" with code 500 stays kUnknown. An unlisted or
// empty reason with code 409 gives kConflict, since the code alone cannot tell it from
// AlreadyExists.
ErrorKind KindForStatus(std::string_view reason, int code) {
  struct ReasonKind {
    std::string_view reason;
    ErrorKind kind;
  };
  // Every reason the API defines; those outside our kinds are still known,
  // so their code does not reclassify them.
  static constexpr ReasonKind kReasons[] = {
      {"NotFound", ErrorKind::kNotFound},
      {"AlreadyExists", ErrorKind::kAlreadyExists},
      {"Conflict", ErrorKind::kConflict},
      {"Forbidden", ErrorKind::kForbidden},
      {"Unauthorized", ErrorKind::kUnauthorized},
      {"Invalid", ErrorKind::kInvalid},
      {"Timeout", ErrorKind::kTimeout},
      {"ServerTimeout", ErrorKind::kTimeout},
      {"InternalError", ErrorKind::kServerError},
      {"ServiceUnavailable", ErrorKind::kServerError},
      {"BadRequest", ErrorKind::kUnknown},
      {"MethodNotAllowed", ErrorKind::kUnknown},
      {"Gone", ErrorKind::kUnknown},
      {"Expired", ErrorKind::kUnknown},
      {"TooManyRequests", ErrorKind::kUnknown},
      {"NotAcceptable", ErrorKind::kUnknown},
      {"UnsupportedMediaType", ErrorKind::kUnknown},
      {"RequestEntityTooLarge", ErrorKind::kUnknown},
  };
  for (const ReasonKind& r : kReasons) {
    if (r.reason == reason) {
      return r.kind;
    }
  }
  static constexpr std::pair<int, ErrorKind> kCodes[] = {
      {404, ErrorKind::kNotFound},     {409, ErrorKind::kConflict}, {403, ErrorKind::kForbidden},
      {401, ErrorKind::kUnauthorized}, {422, ErrorKind::kInvalid},  {504, ErrorKind::kTimeout},
  };
  for (const auto& [c, kind] : kCodes) {
    if (c == code) {
      return kind;
    }
  }
  return code >= 500 ? ErrorKind::kServerError : ErrorKind::kUnknown;
}

Error NewStatusError(Status status) {
  return Error::FromNode(std::make_shared<const StatusError>(std::move(status)));
}

std::optional<Status> DecodeStatus(const Json& json) {
  // The key is looked up only once the value is known to be an object that contains it. JSON of
  // another kind is not an error here, just not a Status.
  if (!json.is_object() || !json.contains("kind") || json["kind"] != "Status") {
    return std::nullopt;
  }
  Error error;
  FieldReader r(json, "", &error);
  Status s;
  s.status = r.String("status");
  s.message = r.String("message");
  s.reason = r.String("reason");
  s.code = static_cast<int>(r.Int("code"));
  const FieldReader d = r.Object("details");
  s.details.name = d.String("name");
  s.details.group = d.String("group");
  s.details.kind = d.String("kind");
  s.details.uid = d.String("uid");
  s.details.retry_after_seconds = static_cast<int>(d.Int("retryAfterSeconds"));
  for (const FieldReader& c : d.Objects("causes")) {
    s.details.causes.push_back({c.String("reason"), c.String("message"), c.String("field")});
  }
  // Problems met while reading are checked once, after all the fields, so a Status that was only
  // partly readable is discarded whole and the caller falls back to the generic one.
  if (error) {
    return std::nullopt;
  }
  return s;
}

// Builds the error for an answer the caller has already judged a failure; code is not checked
// here.
Error ErrorFromResponse(int code, std::string_view content_type, std::string_view body,
                        const RequestTarget& target, std::string_view retry_after) {
  const int header_seconds = RetryAfterSeconds(retry_after);
  if (!body.empty()) {
    // Parsing is tried whatever the content type says. A body that is not JSON, not a Status, or a
    // Status other than "Failure" falls through to the generic error.
    if (auto json = ParseJson(body)) {
      if (auto status = DecodeStatus(*json); status && status->status == "Failure") {
        // A Status without a code takes the HTTP one, which KindForStatus needs when the reason is
        // not one it lists.
        if (status->code == 0) {
          status->code = code;
        }
        // Quoting must be done before NewStatusError, because the error takes its text from this
        // message when it is constructed.
        status->message = Quoted(status->message);
        for (StatusCause& cause : status->details.causes) {
          cause.message = Quoted(cause.message);
        }
        // A usable header overrides the delay in the body; a header that gives 0 leaves the body's
        // value alone.
        if (header_seconds > 0) {
          status->details.retry_after_seconds = header_seconds;
        }
        return NewStatusError(std::move(*status));
      }
    }
  }
  // Stands in for bodies that are not plain text, such as an HTML page, whose content is not
  // quoted.
  std::string message = "unknown";
  // Matching the prefix also accepts parameters, as in "text/plain; charset=utf-8".
  if (Lower(content_type).rfind("text/plain", 0) == 0) {
    message = Quoted(Trim(body.substr(0, kMaxUnstructuredText)));
  }
  Status status = GenericStatus(code, target, message);
  status.details.retry_after_seconds = header_seconds;
  return NewStatusError(std::move(status));
}

}  // namespace tessary::kube
