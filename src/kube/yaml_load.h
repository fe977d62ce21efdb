#pragma once

#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <string_view>

#include "core/error.h"
#include "core/expected.h"

namespace tessary::kube {

// Bounds on a YAML document from outside (kubeconfigs, access files), checked
// on the text before the YAML library builds anything: it spends hundreds of
// bytes per node and recurses per level.
inline constexpr std::size_t kMaxYamlBytes = std::size_t{4} << 20;
// Deepest nesting of collections below the top-level one, as YamlToJson
// counts it; a kubeconfig needs about six.
inline constexpr int kMaxYamlDepth = 64;
// Most structural entries (lines, keys, sequence items, flow items), the
// limit YamlToJson keeps for nodes: about 4,000 contexts with their own
// clusters and users (25 entries each) or 11,000 bare contexts load, while
// the library's nodes, about a kilobyte each, stay near 100 MB.
inline constexpr std::size_t kMaxYamlEntries = 100000;

// Checks `text` against the bounds above without parsing it: the byte size,
// the nesting of block indentation, sequence markers and flow brackets, and
// the number of structural entries. Quoted scalars, block scalars and
// comments are skipped. The error says which bound was passed and where.
[[nodiscard]] Error CheckYamlBounds(std::string_view text);

// The document of `text` once CheckYamlBounds passes. Malformed YAML throws
// the YAML library's exceptions, which the caller catches at its edge.
[[nodiscard]] Expected<YAML::Node> LoadBoundedYaml(std::string_view text);

}  // namespace tessary::kube
