/*
 * Converts namespaces and service accounts between JSON and structs. Encode starts from the
 * object's raw JSON and overwrites only the modelled fields, so the others survive an update.
 */
#include "kube/core_v1.h"

namespace tessary::kube {

void Decode(const FieldReader& object, Namespace* out) {
  DecodeMeta(object.Object("metadata"), &out->metadata);
  out->phase = object.Object("status").String("phase");
}

void Decode(const FieldReader& object, ServiceAccount* out) {
  DecodeMeta(object.Object("metadata"), &out->metadata);
  // Three states matter: true, false and unset, where unset leaves the decision to the server's
  // default.
  out->automount_service_account_token = object.OptionalBool("automountServiceAccountToken");
}

Json Encode(const Namespace& ns) {
  // status belongs to the server; it stays as read.
  return EncodeObjectBase(ns.raw, Namespace::kResource.GroupVersion(), Namespace::kResource.kind,
                          ns.metadata);
}

Json Encode(const ServiceAccount& sa) {
  Json out = EncodeObjectBase(sa.raw, ServiceAccount::kResource.GroupVersion(),
                              ServiceAccount::kResource.kind, sa.metadata);
  if (sa.automount_service_account_token) {
    out["automountServiceAccountToken"] = *sa.automount_service_account_token;
  } else {
    // The raw JSON may still hold an earlier value, which would be sent again if a cleared field
    // were merely skipped.
    out.erase("automountServiceAccountToken");
  }
  return out;
}

}  // namespace tessary::kube
