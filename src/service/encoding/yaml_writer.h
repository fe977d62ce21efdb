#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "core/expected.h"

namespace tessary::service {

// Writes a JSON tree as a block-style YAML document whose mapping keys come
// out in ascending byte order. A string that a YAML 1.1 or 1.2 reader could
// take for anything else (a number, a boolean, null, a time) or that cannot
// stand plain is double-quoted, so every reader gets back exactly the tree
// that was written. Fails only for values YAML cannot carry (a NaN).
[[nodiscard]] Expected<std::string> WriteYAML(const nlohmann::json& document);

}  // namespace tessary::service
