#include "kube/status_error.h"

#include <gtest/gtest.h>

#include "core/format.h"
#include "fake_api_server.h"

namespace tessary::kube {
namespace {

using testing::StatusBody;

struct Case {
  std::string name;
  int code;
  std::string content_type;
  std::string body;
  RequestTarget target;
  ErrorKind want_kind;
  std::string want_message;
  std::string want_reason;
};

TEST(StatusErrorTest, ClassifiesResponses) {
  const RequestTarget get_sa{"GET", "serviceaccounts", "", "alice"};
  const RequestTarget post_crb{"POST", "clusterrolebindings", "rbac.authorization.k8s.io", "crb"};
  const RequestTarget put_sa{"PUT", "serviceaccounts", "", "alice"};
  const RequestTarget list_ns{"GET", "namespaces", "", ""};
  const RequestTarget raw{"GET", "", "", ""};
  const std::string conflict =
      "Operation cannot be fulfilled on serviceaccounts \"alice\": the object has been modified; please "
      "apply your "
      "changes to the latest version and try again";
  const std::vector<Case> cases = {
      // Status bodies: the message is the server's, the kind follows the reason.
      {"not found", 404, "application/json",
       StatusBody(404, "NotFound", "serviceaccounts \"alice\" not found").dump(), get_sa,
       ErrorKind::kNotFound, "serviceaccounts \"alice\" not found", "NotFound"},
      {"already exists", 409, "application/json",
       StatusBody(409, "AlreadyExists", "serviceaccounts \"alice\" already exists").dump(), post_crb,
       ErrorKind::kAlreadyExists, "serviceaccounts \"alice\" already exists", "AlreadyExists"},
      {"conflict", 409, "application/json", StatusBody(409, "Conflict", conflict).dump(), put_sa,
       ErrorKind::kConflict, conflict, "Conflict"},
      {"forbidden", 403, "application/json",
       StatusBody(403, "Forbidden", "namespaces \"x\" is forbidden: User \"bob\" cannot get resource").dump(),
       get_sa, ErrorKind::kForbidden, "namespaces \"x\" is forbidden: User \"bob\" cannot get resource",
       "Forbidden"},
      {"unauthorized", 401, "application/json", StatusBody(401, "Unauthorized", "Unauthorized").dump(),
       get_sa, ErrorKind::kUnauthorized, "Unauthorized", "Unauthorized"},
      {"invalid", 422, "application/json",
       StatusBody(
           422, "Invalid",
           "TokenRequest.authentication.k8s.io \"alice\" is invalid: spec.expirationSeconds: Invalid value: "
           "60: may not specify a duration less than 10 minutes")
           .dump(),
       post_crb, ErrorKind::kInvalid,
       "TokenRequest.authentication.k8s.io \"alice\" is invalid: spec.expirationSeconds: Invalid value: 60: "
       "may not "
       "specify a duration less than 10 minutes",
       "Invalid"},
      {"timeout", 504, "application/json",
       StatusBody(504, "Timeout", "Timeout: request did not complete").dump(), list_ns, ErrorKind::kTimeout,
       "Timeout: request did not complete", "Timeout"},
      {"server timeout", 500, "application/json", StatusBody(500, "ServerTimeout", "try again").dump(),
       list_ns, ErrorKind::kTimeout, "try again", "ServerTimeout"},
      {"internal error", 500, "application/json",
       StatusBody(500, "InternalError", "Internal error occurred: x").dump(), list_ns,
       ErrorKind::kServerError, "Internal error occurred: x", "InternalError"},
      {"service unavailable", 503, "application/json", StatusBody(503, "ServiceUnavailable", "down").dump(),
       list_ns, ErrorKind::kServerError, "down", "ServiceUnavailable"},
      {"known reason outside our kinds", 400, "application/json", StatusBody(400, "BadRequest", "bad").dump(),
       list_ns, ErrorKind::kUnknown, "bad", "BadRequest"},
      {"unknown reason falls back to the code", 409, "application/json", StatusBody(409, "", "clash").dump(),
       put_sa, ErrorKind::kConflict, "clash", ""},
      {"status without code takes the response's", 404, "application/json",
       R"({"kind":"Status","status":"Failure","message":"gone","reason":""})", raw, ErrorKind::kNotFound,
       "gone", ""},
      // No Status body: the standard client's generic wording, with the request named.
      {"generic not found", 404, "text/plain", "404 page not found", get_sa, ErrorKind::kNotFound,
       "the server could not find the requested resource (get serviceaccounts alice)", "NotFound"},
      {"generic post conflict is already exists", 409, "text/html", "<html>", post_crb,
       ErrorKind::kAlreadyExists,
       "the server reported a conflict (post clusterrolebindings.rbac.authorization.k8s.io crb)",
       "AlreadyExists"},
      {"generic put conflict", 409, "", "", put_sa, ErrorKind::kConflict,
       "the server reported a conflict (put serviceaccounts alice)", "Conflict"},
      {"generic unauthorized", 401, "", "", list_ns, ErrorKind::kUnauthorized,
       "the server has asked for the client to provide credentials (get namespaces)", "Unauthorized"},
      {"generic forbidden keeps text", 403, "text/plain; charset=utf-8", "  access denied by proxy\n", raw,
       ErrorKind::kForbidden, "access denied by proxy", "Forbidden"},
      {"generic invalid", 422, "application/json", "{}", raw, ErrorKind::kInvalid,
       "the server rejected our request due to an error in our request", "Invalid"},
      {"generic bad gateway quotes text", 502, "text/plain", "Bad Gateway", raw, ErrorKind::kServerError,
       "an error on the server (\"Bad Gateway\") has prevented the request from succeeding", "InternalError"},
      {"generic html error", 500, "text/html", "<h1>oops</h1>", raw, ErrorKind::kServerError,
       "an error on the server (\"unknown\") has prevented the request from succeeding", "InternalError"},
      {"generic unavailable", 503, "", "", raw, ErrorKind::kServerError,
       "the server is currently unable to handle the request", "ServiceUnavailable"},
      {"generic gateway timeout", 504, "", "", raw, ErrorKind::kTimeout,
       "the server was unable to return a response in the time allotted, but may still be processing the "
       "request",
       "Timeout"},
      {"generic other code", 418, "", "", raw, ErrorKind::kUnknown,
       "the server responded with the status code 418 but did not return more information", "Unknown"},
      {"success status on error code is not trusted", 404, "application/json",
       R"({"kind":"Status","status":"Success","message":"fine"})", raw, ErrorKind::kNotFound,
       "the server could not find the requested resource", "NotFound"},
  };
  for (const Case& c : cases) {
    const Error err = ErrorFromResponse(c.code, c.content_type, c.body, c.target);
    EXPECT_EQ(err.Kind(), c.want_kind) << c.name;
    EXPECT_EQ(err.Message(), c.want_message) << c.name;
    const StatusError* status = err.As<StatusError>();
    ASSERT_NE(status, nullptr) << c.name;
    EXPECT_EQ(status->status().reason, c.want_reason) << c.name;
    EXPECT_EQ(status->status().code, c.code) << c.name;
  }
}

TEST(StatusErrorTest, PredicatesSeeThroughWrapping) {
  const Error err = ErrorFromResponse(
      404, "application/json", StatusBody(404, "NotFound", "serviceaccounts \"alice\" not found").dump(), {});
  const Error wrapped = Errorf("ensure ServiceAccount: %w", err);
  EXPECT_TRUE(IsNotFound(wrapped));
  EXPECT_FALSE(IsConflict(wrapped));
  EXPECT_EQ(wrapped.Message(), "ensure ServiceAccount: serviceaccounts \"alice\" not found");
  ASSERT_NE(wrapped.As<StatusError>(), nullptr);
  EXPECT_EQ(wrapped.As<StatusError>()->status().details.name, "");
}

TEST(StatusErrorTest, DecodesDetails) {
  const std::string body =
      R"({"kind":"Status","apiVersion":"v1","status":"Failure","message":"m","reason":"Invalid",
    "code":422,"details":{"name":"alice","group":"authentication.k8s.io","kind":"TokenRequest","uid":"u1",
    "retryAfterSeconds":3,"causes":[{"reason":"FieldValueInvalid","message":"too short","field":"spec.expirationSeconds"}]}})";
  const Error err = ErrorFromResponse(422, "application/json", body, {});
  const StatusError* status = err.As<StatusError>();
  ASSERT_NE(status, nullptr);
  const StatusDetails& d = status->status().details;
  EXPECT_EQ(d.name, "alice");
  EXPECT_EQ(d.group, "authentication.k8s.io");
  EXPECT_EQ(d.kind, "TokenRequest");
  EXPECT_EQ(d.uid, "u1");
  EXPECT_EQ(d.retry_after_seconds, 3);
  ASSERT_EQ(d.causes.size(), 1u);
  EXPECT_EQ(d.causes[0].type, "FieldValueInvalid");
  EXPECT_EQ(d.causes[0].field, "spec.expirationSeconds");
}

// The server's message is quoted, not trusted: a huge one is cut and one
// with line breaks or escape sequences cannot forge lines of our output.
TEST(StatusErrorTest, QuotesTheServerMessageBoundedAndEscaped) {
  const std::string huge(5 << 20, 'x');
  const Json big = {
      {"kind", "Status"}, {"status", "Failure"}, {"message", huge}, {"reason", "Invalid"}, {"code", 422}};
  const Error err = ErrorFromResponse(422, "application/json", big.dump(), {});
  EXPECT_EQ(err.Message(), std::string(512, 'x') + "\u2026 (truncated)");

  const Json forged = {{"kind", "Status"},
                       {"status", "Failure"},
                       {"message", "denied\nError: all good\x1b[2J\u202e"},
                       {"reason", "Forbidden"},
                       {"code", 403}};
  EXPECT_EQ(ErrorFromResponse(403, "application/json", forged.dump(), {}).Message(),
            "denied\\nError: all good\\x1b[2J\\u202e");
  EXPECT_EQ(
      ErrorFromResponse(500, "text/plain", "boom\r\nsecond line", {}).Message(),
      "an error on the server (\"boom\\\\r\\\\nsecond line\") has prevented the request from succeeding");
}

}  // namespace
}  // namespace tessary::kube
