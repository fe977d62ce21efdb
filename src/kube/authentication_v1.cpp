/*
 * Converts token requests between JSON and structs: Encode writes what the client asks for, and
 * Decode reads the server's answer, including the issued token.
 */
#include "kube/authentication_v1.h"

namespace tessary::kube {

void Decode(const FieldReader& object, TokenRequest* out) {
  DecodeMeta(object.Object("metadata"), &out->metadata);
  const FieldReader spec = object.Object("spec");
  out->spec.audiences = spec.Strings("audiences");
  out->spec.expiration_seconds = spec.OptionalInt("expirationSeconds");
  if (spec.Has("boundObjectRef")) {
    const FieldReader ref = spec.Object("boundObjectRef");
    // The values are matched to the struct by position, and all are strings, so a changed member
    // order would still compile but mix up the fields.
    out->spec.bound_object_ref = BoundObjectReference{ref.String("kind"), ref.String("apiVersion"),
                                                      ref.String("name"), ref.String("uid")};
  }
  const FieldReader status = object.Object("status");
  out->status.token = status.String("token");
  out->status.expiration_timestamp = status.OptionalTime("expirationTimestamp");
}

// Starts from a fresh document and leaves out status, so a token held in the struct is not sent
// back.
Json Encode(const TokenRequest& request) {
  Json out = EncodeObjectBase(RawJson(), TokenRequest::kResource.GroupVersion(), TokenRequest::kResource.kind,
                              request.metadata);
  if (out["metadata"].empty()) {
    out.erase("metadata");
  }
  Json spec = Json::object();
  SetStrings(&spec, "audiences", request.spec.audiences);
  // Tests for presence, not for value: an explicit 0 is still sent, while an unset lifetime leaves
  // the choice to the server.
  if (request.spec.expiration_seconds) {
    spec["expirationSeconds"] = *request.spec.expiration_seconds;
  }
  if (const auto& ref = request.spec.bound_object_ref) {
    Json r = Json::object();
    SetString(&r, "kind", ref->kind);
    SetString(&r, "apiVersion", ref->api_version);
    SetString(&r, "name", ref->name);
    SetString(&r, "uid", ref->uid);
    spec["boundObjectRef"] = std::move(r);
  }
  out["spec"] = std::move(spec);
  return out;
}

}  // namespace tessary::kube
