// SubjectAccessReview, LocalSubjectAccessReview, SelfSubjectAccessReview and
// SelfSubjectReview: answers computed on the spot, nothing stored.
#include "core/format.h"
#include "testcluster/api_server.h"
#include "testcluster/field_error.h"
#include "testcluster/json_access.h"
#include "testcluster/status.h"

namespace tessary::testcluster {
namespace {

// Fills the operation part of the attributes from a review spec; appends field errors.
void ReadOperation(const nlohmann::json& spec, Attributes* a, std::vector<FieldError>* errs) {
  // A missing key and an explicit null both end up as null here, so the tests below treat them
  // alike. value() throws on anything but an object, which is why ServeReview checks spec before
  // it calls this function.
  const nlohmann::json ra = spec.value("resourceAttributes", nlohmann::json());
  const nlohmann::json nra = spec.value("nonResourceAttributes", nlohmann::json());
  // When both parts are given the error is recorded, yet the resource branch below still fills the
  // attributes, so the caller has to look at errs before it uses them.
  if (!ra.is_null() && !nra.is_null()) {
    const std::string go_value = Sprintf("&authorization.NonResourceAttributes{Path:%q, Verb:%q}",
                                         StringMember(nra, "path"), StringMember(nra, "verb"));
    errs->push_back(InvalidField("spec.nonResourceAttributes", nlohmann::json({{"$go", go_value}}),
                                 "cannot be specified in combination with resourceAttributes"));
  }
  if (ra.is_null() && nra.is_null()) {
    errs->push_back(
        InvalidField("spec.resourceAttributes", nullptr,
                     "exactly one of nonResourceAttributes or resourceAttributes must be specified"));
  }
  if (!ra.is_null()) {
    a->resource_request = true;
    a->ns = StringMember(ra, "namespace");
    a->verb = StringMember(ra, "verb");
    a->group = StringMember(ra, "group");
    a->version = StringMember(ra, "version");
    a->resource = StringMember(ra, "resource");
    a->subresource = StringMember(ra, "subresource");
    a->name = StringMember(ra, "name");
  } else if (!nra.is_null()) {
    a->resource_request = false;
    a->path = StringMember(nra, "path");
    a->verb = StringMember(nra, "verb");
  }
}

// Takes the request by value and hands it back with a status, so the client sees its own spec
// again. A kind, apiVersion or status that the client sent is overwritten.
nlohmann::json Answer(const ResourceType& type, nlohmann::json request, const Decision& decision) {
  request["kind"] = type.kind;
  request["apiVersion"] = type.APIVersion();
  // Metadata of another type, such as a string, is replaced by an empty object, because indexing
  // it by key would throw.
  if (!request.contains("metadata") || !request["metadata"].is_object()) {
    request["metadata"] = nlohmann::json::object();
  }
  request["metadata"]["creationTimestamp"] = nullptr;
  nlohmann::json status = {{"allowed", decision.allowed}};
  if (!decision.reason.empty()) {
    status["reason"] = decision.reason;
  }
  request["status"] = status;
  return request;
}

}  // namespace

void ApiServer::ServeReview(const Call& call, const ResourceType& type, httplib::Response& res) {
  if (call.info.verb != "create" || !call.info.name.empty() || !call.info.subresource.empty()) {
    ReplyError(res, StatusError(MethodNotAllowedStatus()));
    return;
  }
  Expected<nlohmann::json> body = ParseBody(call.req);
  if (!body) {
    ReplyError(res, body.error());
    return;
  }
  // body->value throws on an array or a number, and Handle would turn that into a 500 instead of
  // this 400. An empty body passes, since ParseBody makes it {}.
  if (!body->is_object()) {
    ReplyError(res, StatusError(BadRequestStatus("the body of a review must be a JSON object")));
    return;
  }
  const nlohmann::json spec = body->value("spec", nlohmann::json::object());
  if (!spec.is_object()) {
    ReplyError(res, StatusError(BadRequestStatus("spec of a review must be a JSON object")));
    return;
  }

  // The spec plays no part here: the answer is the identity that Serve settled on, after
  // impersonation.
  if (type.kind == "SelfSubjectReview") {
    nlohmann::json user = {{"username", call.user.name}, {"groups", call.user.groups}};
    if (!call.user.uid.empty()) {
      user["uid"] = call.user.uid;
    }
    if (!call.user.extra.empty()) {
      user["extra"] = call.user.extra;
    }
    ReplyJSON(res, 201,
              {{"kind", type.kind},
               {"apiVersion", type.APIVersion()},
               {"metadata", {{"creationTimestamp", nullptr}}},
               {"status", {{"userInfo", user}}}});
    return;
  }

  Attributes a;
  std::vector<FieldError> errs;
  const bool self = type.kind == "SelfSubjectAccessReview";
  ReadOperation(spec, &a, &errs);
  if (self) {
    a.user = call.user;
  } else {
    a.user.name = StringMember(spec, "user");
    a.user.uid = StringMember(spec, "uid");
    // spec is const, and operator[] on a const object must not be given a missing key, so contains
    // has to come first. Entries that are not strings are skipped.
    if (spec.contains("groups") && spec["groups"].is_array()) {
      for (const auto& g : spec["groups"]) {
        if (g.is_string()) {
          a.user.groups.push_back(g.get<std::string>());
        }
      }
    }
    if (a.user.name.empty() && a.user.groups.empty()) {
      errs.push_back(InvalidField("spec.user", "", "at least one of user or group must be specified"));
    }
  }
  // The namespace in the URL is the one the caller was authorized for, so the spec may not ask
  // about another. A POST under team-a with namespace team-b in its resourceAttributes gets a
  // field error.
  if (type.kind == "LocalSubjectAccessReview") {
    if (!a.resource_request) {
      errs.push_back(
          InvalidField("spec.nonResourceAttributes", nullptr, "disallowed on this kind of request"));
    } else if (a.ns != call.info.namespace_) {
      errs.push_back(
          InvalidField("spec.resourceAttributes.namespace", a.ns, "must match metadata.namespace"));
    }
  }
  // Errors from all the checks above are reported together, and Decide is reached only when there
  // are none.
  if (!errs.empty()) {
    ReplyError(res, StatusError(InvalidStatus(type.Kind(), "", errs)));
    return;
  }
  // A denial is also answered with 201: the code says that the review ran, and status.allowed
  // carries the verdict.
  ReplyJSON(res, 201, Answer(type, std::move(*body), Decide(a)));
}

}  // namespace tessary::testcluster
