/*
 * Builds the API's failure answers as Status values and carries them through the program's error
 * type. A factory fills in code, reason, message and details; StatusError wraps the result in an
 * error node, StatusOf finds it again, and StatusBody turns it into the JSON to send. Wrapping
 * also picks an ErrorKind from the code and, for 409, the reason, so both fields matter to callers
 * that never see the JSON.
 */
#include "testcluster/status.h"

#include "core/format.h"

namespace tessary::testcluster {
namespace {

// Starts from an empty object rather than null, so StatusBody sends the result as details. Name
// and group are left out when empty: resource "pods" without a group and with the name "a" gives
// {"name": "a", "kind": "pods"}.
nlohmann::json Details(const GroupResource& resource, std::string_view name) {
  nlohmann::json d = nlohmann::json::object();
  if (!name.empty()) {
    d["name"] = name;
  }
  if (!resource.group.empty()) {
    d["group"] = resource.group;
  }
  // The API puts the resource into the kind field here.
  d["kind"] = resource.resource;
  return d;
}

// Codes without a case of their own are split at 500: 503 gives kServerError, while 400, 410 and
// 429 give kUnknown. Without its own case, 504 would count as a server error.
ErrorKind KindOf(const Status& s) {
  switch (s.code) {
    case 401:
      return ErrorKind::kUnauthorized;
    case 403:
      return ErrorKind::kForbidden;
    case 404:
      return ErrorKind::kNotFound;
    case 409:
      // Two different failures share 409 and only the exact reason text tells them apart; a reason
      // other than "AlreadyExists" counts as a conflict.
      return s.reason == "AlreadyExists" ? ErrorKind::kAlreadyExists : ErrorKind::kConflict;
    case 422:
      return ErrorKind::kInvalid;
    case 504:
      return ErrorKind::kTimeout;
    default:
      return s.code >= 500 ? ErrorKind::kServerError : ErrorKind::kUnknown;
  }
}

}  // namespace

std::string GroupResource::String() const { return group.empty() ? resource : resource + "." + group; }

std::string GroupKind::String() const { return group.empty() ? kind : kind + "." + group; }

nlohmann::json StatusBody(const Status& status) {
  nlohmann::json body = {
      {"kind", "Status"},    {"apiVersion", "v1"},        {"metadata", nlohmann::json::object()},
      {"status", "Failure"}, {"message", status.message}, {"reason", status.reason},
      {"code", status.code},
  };
  // Tests for null, not for emptiness: MethodNotAllowedStatus and RouteNotFoundStatus carry an
  // empty object, which goes out as "details": {}.
  if (!status.details.is_null()) {
    body["details"] = status.details;
  }
  return body;
}

nlohmann::json SuccessStatusBody(const nlohmann::json& details) {
  return {{"kind", "Status"},
          {"apiVersion", "v1"},
          {"metadata", nlohmann::json::object()},
          {"status", "Success"},
          {"details", details}};
}

Status NotFoundStatus(const GroupResource& resource, std::string_view name) {
  return {404, "NotFound", Sprintf("%s %q not found", resource.String(), name), Details(resource, name)};
}

Status AlreadyExistsStatus(const GroupResource& resource, std::string_view name) {
  return {409, "AlreadyExists", Sprintf("%s %q already exists", resource.String(), name),
          Details(resource, name)};
}

Status ConflictStatus(const GroupResource& resource, std::string_view name, std::string_view cause) {
  return {409, "Conflict",
          Sprintf("Operation cannot be fulfilled on %s %q: %s", resource.String(), name, cause),
          Details(resource, name)};
}

Status ForbiddenStatus(const GroupResource& resource, std::string_view name, std::string_view cause) {
  std::string message;
  // Without a resource there is nothing to name, so the cause stands alone. With resource "pods"
  // and no name the text starts with: pods is forbidden.
  if (resource.resource.empty() && resource.group.empty()) {
    message = Sprintf("forbidden: %s", cause);
  } else if (name.empty()) {
    message = Sprintf("%s is forbidden: %s", resource.String(), cause);
  } else {
    message = Sprintf("%s %q is forbidden: %s", resource.String(), name, cause);
  }
  return {403, "Forbidden", std::move(message), Details(resource, name)};
}

Status BadRequestStatus(std::string message) { return {400, "BadRequest", std::move(message), nullptr}; }

Status UnauthorizedStatus() { return {401, "Unauthorized", "Unauthorized", nullptr}; }

Status MethodNotAllowedStatus() {
  return {405, "MethodNotAllowed", "the server does not allow this method on the requested resource",
          nlohmann::json::object()};
}

Status RouteNotFoundStatus() {
  return {404, "NotFound", "the server could not find the requested resource", nlohmann::json::object()};
}

Status NotAcceptableStatus() {
  return {406, "NotAcceptable",
          "only the following media types are accepted: application/json, "
          "application/json;as=PartialObjectMetadata;g=meta.k8s.io;v=v1, "
          "application/json;as=PartialObjectMetadataList;g=meta.k8s.io;v=v1",
          nullptr};
}

Status UnsupportedMediaTypeStatus(std::string_view content_type) {
  return {415, "UnsupportedMediaType",
          Sprintf("the body of the request was in an unknown format - accepted media "
                  "types include: application/json (got %s)",
                  content_type),
          nullptr};
}

Status ExpiredStatus(std::string message) { return {410, "Expired", std::move(message), nullptr}; }

// Only the code is known here, so 409 gets "Conflict" and KindOf reports kConflict; an existing
// object needs AlreadyExistsStatus instead. Codes not listed are split at 500: 502 becomes
// "InternalError" and 418 "Unknown".
Status StatusForCode(int code, std::string message) {
  std::string reason;
  switch (code) {
    case 400:
      reason = "BadRequest";
      break;
    case 401:
      reason = "Unauthorized";
      break;
    case 403:
      reason = "Forbidden";
      break;
    case 404:
      reason = "NotFound";
      break;
    case 405:
      reason = "MethodNotAllowed";
      break;
    case 409:
      reason = "Conflict";
      break;
    case 410:
      reason = "Expired";
      break;
    case 422:
      reason = "Invalid";
      break;
    case 429:
      reason = "TooManyRequests";
      break;
    case 503:
      reason = "ServiceUnavailable";
      break;
    case 504:
      reason = "Timeout";
      break;
    default:
      reason = code >= 500 ? "InternalError" : "Unknown";
  }
  return {code, std::move(reason), std::move(message), nullptr};
}

std::string PreconditionFailedCause(std::string_view key, std::string_view field, std::string_view wanted,
                                    std::string_view actual) {
  // The field name goes in twice, before the wanted and before the actual value. UpdateLocked
  // passes the result to ConflictStatus as the cause, so it ends up inside a longer message.
  return Sprintf(
      "StorageError: invalid object, Code: 4, Key: %s, ResourceVersion: 0, AdditionalErrorMsg: "
      "Precondition failed: %s in precondition: %s, %s in object meta: %s",
      key, field, wanted, field, actual);
}

Status PreconditionStatus(const GroupResource& resource, const GroupKind& kind, std::string_view name,
                          std::string_view field, std::string_view wanted, std::string_view actual) {
  // Namespaces have a delete of their own, which words it the older way
  // and names the resource; every other object names its kind.
  if (kind.kind == "Namespace") {
    return ConflictStatus(resource, name,
                          Sprintf("Precondition failed: %s in precondition: %s, %s in object meta: %s", field,
                                  wanted, field, actual));
  }
  // A field other than "UID" is explained as a modification; a different UID means that another
  // object now has the same name.
  const std::string why = field == "UID" ? "The object might have been deleted and then recreated"
                                         : "The object might have been modified";
  nlohmann::json details = {{"name", name}};
  if (!kind.group.empty()) {
    details["group"] = kind.group;
  }
  details["kind"] = kind.kind;
  return {
      409, "Conflict",
      Sprintf("Operation cannot be fulfilled on %s %q: the %s in the precondition (%s) does not match the "
              "%s in record (%s). %s",
              kind.String(), name, field, wanted, field, actual, why),
      std::move(details)};
}

// The base class is initialized before the member, so message and code are read from s before it
// is moved from.
StatusErrorNode::StatusErrorNode(Status s) : ErrorNode(s.message, KindOf(s), nullptr), status(std::move(s)) {}

Error StatusError(Status status) {
  return Error::FromNode(std::make_shared<StatusErrorNode>(std::move(status)));
}

// The pointer leads into the node that the error holds, so it must not be used once that node is
// gone.
const Status* StatusOf(const Error& error) {
  const auto* node = error.As<StatusErrorNode>();
  return node ? &node->status : nullptr;
}

}  // namespace tessary::testcluster
