/*
 * Looks up JSON members without throwing on an unexpected shape. The readers all go through
 * Member, whose null result is neither object, string nor array, so lookups can be chained.
 */
#include "testcluster/json_access.h"

namespace tessary::testcluster {

const nlohmann::json& Member(const nlohmann::json& obj, const char* key) {
  // Static, so the returned reference outlives the call; a reference to a found member lives only
  // as long as obj does.
  static const nlohmann::json kNull;
  if (!obj.is_object()) {
    return kNull;
  }
  const auto it = obj.find(key);
  return it == obj.end() ? kNull : *it;
}

std::string StringMember(const nlohmann::json& obj, const char* key) {
  const auto& v = Member(obj, key);
  return v.is_string() ? v.get<std::string>() : "";
}

std::vector<std::string> StringsMember(const nlohmann::json& obj, const char* key) {
  std::vector<std::string> out;
  const auto& v = Member(obj, key);
  if (v.is_array()) {
    for (const auto& s : v) {
      if (s.is_string()) {
        out.push_back(s.get<std::string>());
      }
    }
  }
  return out;
}

std::string MetaString(const nlohmann::json& obj, const char* key) {
  return StringMember(Member(obj, "metadata"), key);
}

}  // namespace tessary::testcluster
