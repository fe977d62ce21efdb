#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "core/expected.h"

namespace tessary::service {

// Parses one JSON document; a syntax error becomes an error value whose text
// says where the document went wrong.
[[nodiscard]] Expected<nlohmann::json> ParseJSON(std::string_view text);

// The text of a JSON library exception without its internal
// "[json.exception…] " tag, fit to be shown inside an error message.
[[nodiscard]] std::string JSONErrorText(const nlohmann::json::exception& e);

}  // namespace tessary::service
