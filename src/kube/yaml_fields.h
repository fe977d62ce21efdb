#pragma once

#include <yaml-cpp/yaml.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace tessary::kube {

// Reads fields of one YAML mapping, remembering the first problem by its
// place ("user \"alice\": token: expected a string"), never by its value,
// since kubeconfig fields hold tokens, passwords and keys. Absent and null
// fields read as empty.
class YamlFields {
 public:
  YamlFields(const YAML::Node& node, std::string where, Error* error);

  [[nodiscard]] std::string String(const char* key) const;
  [[nodiscard]] bool Bool(const char* key) const;
  // A *-data field: base64 text decoded to its bytes.
  [[nodiscard]] std::string Data(const char* key) const;
  [[nodiscard]] std::vector<std::string> Strings(const char* key) const;
  [[nodiscard]] std::map<std::string, std::string> StringMap(const char* key) const;
  [[nodiscard]] std::map<std::string, std::vector<std::string>> StringsMap(const char* key) const;
  // The items of a list; an absent or null list has none.
  [[nodiscard]] std::vector<YAML::Node> List(const char* key) const;
  // The node of a field, undefined when absent.
  [[nodiscard]] YAML::Node Get(const char* key) const;
  // Records a problem with `key` (or with the mapping itself when empty).
  void Fail(std::string_view key, std::string_view what) const;

 private:
  std::string Where(std::string_view key) const;
  std::vector<std::pair<std::string, YAML::Node>> Entries(const char* key) const;

  YAML::Node node_;
  std::string where_;
  Error* error_;
};

}  // namespace tessary::kube
