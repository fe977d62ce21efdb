/*
 * Converts access reviews between JSON and structs. Encode writes the question, that is the user
 * and the action to check, and Decode reads back both the question and the server's verdict in
 * status.
 */
#include "kube/authorization_v1.h"

namespace tessary::kube {

void Decode(const FieldReader& object, SubjectAccessReview* out) {
  DecodeMeta(object.Object("metadata"), &out->metadata);
  const FieldReader spec = object.Object("spec");
  // Presence decides, so an empty object still yields a set optional, while a missing one leaves
  // the optional as it was.
  if (spec.Has("resourceAttributes")) {
    const FieldReader a = spec.Object("resourceAttributes");
    // Filled by position: the order must be that of the members of ResourceAttributes. All are
    // strings, so the compiler would not notice two swapped values.
    out->spec.resource_attributes = ResourceAttributes{
        a.String("namespace"), a.String("verb"),        a.String("group"), a.String("version"),
        a.String("resource"),  a.String("subresource"), a.String("name")};
  }
  if (spec.Has("nonResourceAttributes")) {
    const FieldReader a = spec.Object("nonResourceAttributes");
    out->spec.non_resource_attributes = NonResourceAttributes{a.String("path"), a.String("verb")};
  }
  out->spec.user = spec.String("user");
  out->spec.groups = spec.Strings("groups");
  out->spec.extra = spec.StringsMap("extra");
  out->spec.uid = spec.String("uid");
  const FieldReader status = object.Object("status");
  out->status.allowed = status.Bool("allowed");
  out->status.denied = status.Bool("denied");
  out->status.reason = status.String("reason");
  out->status.evaluation_error = status.String("evaluationError");
}

Json Encode(const SubjectAccessReview& review) {
  // Starts from a fresh document; the verdict in status is not written, because the server works
  // it out.
  Json out = EncodeObjectBase(RawJson(), SubjectAccessReview::kResource.GroupVersion(),
                              SubjectAccessReview::kResource.kind, review.metadata);
  // A review is usually not given a name or labels, so the empty metadata object is dropped.
  if (out["metadata"].empty()) {
    out.erase("metadata");
  }
  Json spec = Json::object();
  if (const auto& a = review.spec.resource_attributes) {
    Json attrs = Json::object();
    SetString(&attrs, "namespace", a->namespace_name);
    SetString(&attrs, "verb", a->verb);
    SetString(&attrs, "group", a->group);
    SetString(&attrs, "version", a->version);
    SetString(&attrs, "resource", a->resource);
    SetString(&attrs, "subresource", a->subresource);
    SetString(&attrs, "name", a->name);
    spec["resourceAttributes"] = std::move(attrs);
  }
  // Tested separately from the resource attributes, so Encode writes whichever parts the caller
  // has set and does not choose between them.
  if (const auto& a = review.spec.non_resource_attributes) {
    Json attrs = Json::object();
    SetString(&attrs, "path", a->path);
    SetString(&attrs, "verb", a->verb);
    spec["nonResourceAttributes"] = std::move(attrs);
  }
  SetString(&spec, "user", review.spec.user);
  SetStrings(&spec, "groups", review.spec.groups);
  if (!review.spec.extra.empty()) {
    spec["extra"] = review.spec.extra;
  }
  SetString(&spec, "uid", review.spec.uid);
  // The spec is written even when nothing was set in it.
  out["spec"] = std::move(spec);
  return out;
}

}  // namespace tessary::kube
