#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessary::testcluster {

// Reading request bodies that may have any shape without throwing.

// The member `key` of an object, or null when `obj` is no object or lacks it.
const nlohmann::json& Member(const nlohmann::json& obj, const char* key);
// The member as text; empty when missing or not a string.
std::string StringMember(const nlohmann::json& obj, const char* key);
// The strings of an array member, skipping anything else.
std::vector<std::string> StringsMember(const nlohmann::json& obj, const char* key);
// metadata.<key> as text.
std::string MetaString(const nlohmann::json& obj, const char* key);

}  // namespace tessary::testcluster
