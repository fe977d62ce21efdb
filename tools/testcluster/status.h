#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tessary::testcluster {

// A resource with its API group, printed the way the API names it in
// messages: "serviceaccounts", "roles.rbac.authorization.k8s.io".
struct GroupResource {
  std::string group;
  std::string resource;
  std::string String() const;
};

// A kind with its API group: "ServiceAccount", "Role.rbac.authorization.k8s.io".
struct GroupKind {
  std::string group;
  std::string kind;
  std::string String() const;
};

// A failed API answer: the HTTP code and the fields of its Status body.
struct Status {
  int code = 500;
  std::string reason;
  std::string message;
  nlohmann::json details;  // null when the answer has none
};

// The Status object sent on the wire (kind Status, status Failure).
nlohmann::json StatusBody(const Status& status);
// The Status object of a successful delete: status Success with the object's details.
nlohmann::json SuccessStatusBody(const nlohmann::json& details);

Status NotFoundStatus(const GroupResource& resource, std::string_view name);
Status AlreadyExistsStatus(const GroupResource& resource, std::string_view name);
// "Operation cannot be fulfilled on <resource> "<name>": <cause>".
Status ConflictStatus(const GroupResource& resource, std::string_view name, std::string_view cause);
// "<resource> "<name>" is forbidden: <cause>" (name optional).
Status ForbiddenStatus(const GroupResource& resource, std::string_view name, std::string_view cause);
Status BadRequestStatus(std::string message);
Status UnauthorizedStatus();
Status MethodNotAllowedStatus();
// The answer for a path that names no resource the server knows.
Status RouteNotFoundStatus();
Status NotAcceptableStatus();
Status UnsupportedMediaTypeStatus(std::string_view content_type);
Status ExpiredStatus(std::string message);
// A Status for an arbitrary code, with the reason the API uses for it.
Status StatusForCode(int code, std::string message);

// The text every stale-resourceVersion conflict carries.
inline constexpr std::string_view kOptimisticLockMessage =
    "the object has been modified; please apply your changes to the latest version and try again";

// The cause of a 409 for an update whose metadata.uid is not the object's,
// worded as the API's storage layer words it; `key` is the object's storage
// key ("/registry/...").
std::string PreconditionFailedCause(std::string_view key, std::string_view field, std::string_view wanted,
                                    std::string_view actual);

// The 409 for a delete whose precondition (`field` "UID" or
// "ResourceVersion") does not hold, worded as the API words it.
Status PreconditionStatus(const GroupResource& resource, const GroupKind& kind, std::string_view name,
                          std::string_view field, std::string_view wanted, std::string_view actual);

// An error value that carries a Status, so handlers can answer with it and
// direct (in-process) callers still see the usual error kinds.
struct StatusErrorNode : ErrorNode {
  explicit StatusErrorNode(Status s);
  Status status;
};
Error StatusError(Status status);
// The Status carried by the error chain, or nullptr.
const Status* StatusOf(const Error& error);

}  // namespace tessary::testcluster
