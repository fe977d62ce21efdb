#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "core/expected.h"

namespace tessary::testcluster {

// Applies a PATCH body of the given Content-Type to `current`: JSON merge
// patch, strategic merge patch (applied as a merge patch, which is exact for
// labels, annotations and every field the served kinds have but lists) or
// JSON patch. Errors carry the API's Status (415 for other types).
Expected<nlohmann::json> ApplyPatch(std::string_view content_type, std::string_view body,
                                    const nlohmann::json& current);

}  // namespace tessary::testcluster
