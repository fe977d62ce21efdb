#pragma once

#include <yaml-cpp/yaml.h>

#include "kube/json.h"

namespace tessary::kube {

// Converts a YAML node to JSON. Plain scalars that read as null, booleans or
// numbers become those; quoted scalars stay strings. Throws YAML exceptions
// only for malformed nodes, which the caller catches at its edge.
[[nodiscard]] Json YamlToJson(const YAML::Node& node);

}  // namespace tessary::kube
