#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "core/error.h"
#include "testcluster/field_error.h"
#include "testcluster/resource_types.h"

namespace tessary::testcluster {

// The most the annotations of one object may hold, keys and values together.
inline constexpr std::size_t kTotalAnnotationSizeLimit = std::size_t{256} * 1024;

// A 400 error when the body does not have the shape of an object of the kind
// (metadata not an object, labels not strings, subjects not a list, ...), as
// the API's decoder refuses such bodies.
Error CheckShape(const ResourceType& type, const nlohmann::json& obj);

// Fills in what the API server defaults on every write: subject API groups
// of bindings; finalizers, phase and the name label of namespaces.
void ApplyDefaults(const ResourceType& type, nlohmann::json& obj);

// The field errors of an object about to be stored.
std::vector<FieldError> ValidateObject(const ResourceType& type, const nlohmann::json& obj);
// The field errors of an update of `old` to `obj`, ValidateObject's included.
std::vector<FieldError> ValidateUpdate(const ResourceType& type, const nlohmann::json& obj,
                                       const nlohmann::json& old);

}  // namespace tessary::testcluster
