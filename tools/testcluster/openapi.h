#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace tessary::testcluster {

// The smallest OpenAPI v3 documents that let kubectl see that the server
// validates fields itself (the fieldValidation parameter on each kind's
// PATCH), so `kubectl create -f` works without --validate=false.

// GET /openapi/v3: the index of group-version documents.
nlohmann::json OpenAPIV3Index();
// GET /openapi/v3/<api/v1 | apis/group/version>, or nullopt.
std::optional<nlohmann::json> OpenAPIV3Document(std::string_view group_version_path);

}  // namespace tessary::testcluster
