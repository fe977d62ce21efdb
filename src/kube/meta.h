#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/time.h"
#include "kube/json.h"
#include "kube/raw_json.h"

namespace tessary::kube {

// The metadata every object carries. Server-owned fields (timestamps,
// managedFields, ownerReferences, ...) are read here or stay in the object's
// raw JSON; they are never written back from this struct.
struct ObjectMeta {
  std::string name{};
  std::string namespace_name{};
  std::string uid{};
  std::string resource_version{};
  std::map<std::string, std::string> labels{};
  std::map<std::string, std::string> annotations{};
  std::optional<Time> creation_timestamp{};
  std::optional<Time> deletion_timestamp{};
  std::vector<std::string> finalizers{};
};

void DecodeMeta(const FieldReader& metadata, ObjectMeta* out);

// Writes the client-owned fields (name, namespace, uid, resourceVersion,
// labels, annotations, finalizers) over `metadata`, removing those that are
// empty, and leaves every other member as it was.
void EncodeMeta(const ObjectMeta& meta, Json* metadata);

// Starts the JSON of an object: its raw JSON as read (so unmodelled fields
// survive a read-modify-write), apiVersion, kind and metadata.
[[nodiscard]] Json EncodeObjectBase(const RawJson& raw, std::string_view api_version, std::string_view kind,
                                    const ObjectMeta& meta);

}  // namespace tessary::kube
