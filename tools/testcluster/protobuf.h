#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "core/expected.h"

namespace tessary::testcluster {

inline constexpr std::string_view kProtobufMediaType = "application/vnd.kubernetes.protobuf";

// Decodes a request body in the API's protobuf encoding (the "k8s\0" magic
// and a runtime.Unknown envelope) into the object's JSON form. kubectl sends
// its typed creates this way. The kinds understood are those the server
// stores or reviews; fields outside their schema are skipped. Errors carry a
// 400 or 415 Status.
Expected<nlohmann::json> DecodeProtobufObject(std::string_view body);

}  // namespace tessary::testcluster
