#pragma once

#include <yaml-cpp/yaml.h>

#include "kube/json.h"

namespace tessary::kube {

// Converts a YAML node to JSON. Plain scalars that read as null, booleans or
// numbers become those; quoted scalars stay strings. Throws YAML exceptions
// for malformed nodes and for documents nested deeper than 64 levels or with
// more than 100000 nodes once aliases are expanded (a cyclic alias is one);
// the caller catches them at its edge.
[[nodiscard]] Json YamlToJson(const YAML::Node& node);

}  // namespace tessary::kube
