#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace tessary::testcluster {

// The legacy (v1) discovery documents. Clients that first ask for aggregated
// discovery get these with Content-Type application/json and fall back.

// GET /api: APIVersions.
nlohmann::json APIVersionsDocument(std::string_view server_address);
// GET /apis: APIGroupList.
nlohmann::json APIGroupListDocument();
// GET /apis/<group>: APIGroup, or nullopt for an unknown group.
std::optional<nlohmann::json> APIGroupDocument(std::string_view group);
// GET /api/v1 or /apis/<group>/<version>: APIResourceList, or nullopt.
std::optional<nlohmann::json> APIResourceListDocument(std::string_view group, std::string_view version);
// GET /version.
nlohmann::json VersionDocument();

}  // namespace tessary::testcluster
