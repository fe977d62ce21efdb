/*
 * Moves object metadata between JSON and ObjectMeta. Encoding starts from the JSON as read and
 * lays the typed fields over it, so members without a typed field are kept.
 */
#include "kube/meta.h"

namespace tessary::kube {

void DecodeMeta(const FieldReader& m, ObjectMeta* out) {
  out->name = m.String("name");
  out->namespace_name = m.String("namespace");
  out->uid = m.String("uid");
  out->resource_version = m.String("resourceVersion");
  out->labels = m.StringMap("labels");
  out->annotations = m.StringMap("annotations");
  out->creation_timestamp = m.OptionalTime("creationTimestamp");
  out->deletion_timestamp = m.OptionalTime("deletionTimestamp");
  out->finalizers = m.Strings("finalizers");
}

void EncodeMeta(const ObjectMeta& meta, Json* metadata) {
  if (!metadata->is_object()) {
    *metadata = Json::object();
  }
  SetString(metadata, "name", meta.name);
  SetString(metadata, "namespace", meta.namespace_name);
  SetString(metadata, "uid", meta.uid);
  SetString(metadata, "resourceVersion", meta.resource_version);
  SetStringMap(metadata, "labels", meta.labels);
  SetStringMap(metadata, "annotations", meta.annotations);
  SetStrings(metadata, "finalizers", meta.finalizers);
}

Json EncodeObjectBase(const RawJson& raw, std::string_view api_version, std::string_view kind,
                      const ObjectMeta& meta) {
  // An object that was never read has null here and starts as an empty object.
  Json out = raw.Value();
  if (!out.is_object()) {
    out = Json::object();
  }
  out["apiVersion"] = api_version;
  out["kind"] = kind;
  // Indexing creates a null `metadata` if there is none, which EncodeMeta then turns into an
  // object.
  EncodeMeta(meta, &out["metadata"]);
  return out;
}

}  // namespace tessary::kube
