/*
 * Turns the fields of one YAML mapping into C++ values, putting failures into an Error that the
 * caller owns. The typed readers look a key up through Get, treat absent and null alike, and pass
 * a wrong type to Fail. Since Fail keeps the first problem, a caller can read several fields and
 * test the error once at the end. Until then an empty result may mean either a missing field or a
 * failed read.
 */
#include "kube/yaml_fields.h"

#include "core/base64.h"
#include "core/format.h"

namespace tessary::kube {
namespace {

// yaml-cpp hands out "zombie" nodes for missing keys that throw when asked
// their type; an undefined node answers safely.
YAML::Node Defined(const YAML::Node& node) {
  return node.IsDefined() ? node : YAML::Node(YAML::NodeType::Undefined);
}

bool Absent(const YAML::Node& node) { return !node.IsDefined() || node.IsNull(); }

}  // namespace

YamlFields::YamlFields(const YAML::Node& node, std::string where, Error* error)
    : node_(Defined(node)), where_(std::move(where)), error_(error) {
  // The unsuitable node is kept, but Get finds nothing in it, so later reads come back empty and
  // this error stands.
  if (!Absent(node_) && !node_.IsMap()) {
    Fail("", "expected a mapping");
  }
}

std::string YamlFields::Where(std::string_view key) const {
  // Place "user" and key "token" give "user: token"; without a place the key stands alone.
  return where_.empty() ? std::string(key) : where_ + ": " + std::string(key);
}

void YamlFields::Fail(std::string_view key, std::string_view what) const {
  // Writes through the pointer even though the method is const, so the Error must outlive this
  // object.
  if (!*error_) {
    *error_ = Error::New(Sprintf("%s: %s", key.empty() ? where_ : Where(key), what));
  }
}

YAML::Node YamlFields::Get(const char* key) const {
  // yaml-cpp throws when a scalar is subscripted, so anything but a mapping is answered before the
  // lookup.
  if (!node_.IsMap()) {
    return YAML::Node(YAML::NodeType::Undefined);
  }
  return Defined(node_[key]);
}

std::string YamlFields::String(const char* key) const {
  const YAML::Node v = Get(key);
  if (Absent(v)) {
    return {};
  }
  if (!v.IsScalar()) {
    Fail(key, "expected a string");
    return {};
  }
  // Any scalar counts as text: an unquoted 123 reads as "123".
  return v.Scalar();
}

bool YamlFields::Bool(const char* key) const {
  const YAML::Node v = Get(key);
  if (Absent(v)) {
    return false;
  }
  bool out = false;
  if (!v.IsScalar() || !YAML::convert<bool>::decode(v, out)) {
    Fail(key, "expected true or false");
    return false;
  }
  return out;
}

std::string YamlFields::Data(const char* key) const {
  const std::string text = String(key);
  // Also covers a wrong type, which String has already reported.
  if (text.empty()) {
    return {};
  }
  auto bytes = Base64Decode(text);
  if (!bytes) {
    Fail(key, "not valid base64");
    return {};
  }
  return *bytes;
}

std::vector<std::string> YamlFields::Strings(const char* key) const {
  std::vector<std::string> out;
  const YAML::Node v = Get(key);
  if (Absent(v)) {
    return out;
  }
  if (!v.IsSequence()) {
    Fail(key, "expected a list of strings");
    return out;
  }
  for (const auto& item : v) {
    if (!item.IsScalar()) {
      Fail(key, "expected a list of strings");
      // One bad item drops those already read, so no partial list gets out. A null item is bad
      // too, unlike a null field.
      return {};
    }
    out.push_back(item.Scalar());
  }
  return out;
}

std::map<std::string, std::string> YamlFields::StringMap(const char* key) const {
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : Entries(key)) {
    if (!v.IsScalar() && !v.IsNull()) {
      Fail(key, "expected a mapping of strings");
      return {};
    }
    // A key with a null value is kept with empty text.
    out[k] = v.IsNull() ? std::string() : v.Scalar();
  }
  return out;
}

std::map<std::string, std::vector<std::string>> YamlFields::StringsMap(const char* key) const {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [k, v] : Entries(key)) {
    // Created before the null test so that a key with a null value still appears, with an empty
    // list.
    auto& values = out[k];
    if (v.IsNull()) {
      continue;
    }
    if (!v.IsSequence()) {
      Fail(key, "expected a mapping of string lists");
      return {};
    }
    for (const auto& item : v) {
      if (!item.IsScalar()) {
        Fail(key, "expected a mapping of string lists");
        return {};
      }
      values.push_back(item.Scalar());
    }
  }
  return out;
}

std::vector<YAML::Node> YamlFields::List(const char* key) const {
  std::vector<YAML::Node> out;
  const YAML::Node v = Get(key);
  if (Absent(v)) {
    return out;
  }
  if (!v.IsSequence()) {
    Fail(key, "expected a list");
    return out;
  }
  for (const auto& item : v) {
    // Copying a YAML::Node copies a handle, so the items still share the parsed tree.
    out.push_back(item);
  }
  return out;
}

std::vector<std::pair<std::string, YAML::Node>> YamlFields::Entries(const char* key) const {
  std::vector<std::pair<std::string, YAML::Node>> out;
  const YAML::Node v = Get(key);
  if (Absent(v)) {
    return out;
  }
  if (!v.IsMap()) {
    Fail(key, "expected a mapping");
    return out;
  }
  for (const auto& kv : v) {
    // A null or collection key has no text to return, so the whole field is refused.
    if (!kv.first.IsScalar()) {
      Fail(key, "expected a mapping with text keys");
      return {};
    }
    out.emplace_back(kv.first.Scalar(), kv.second);
  }
  return out;
}

}  // namespace tessary::kube
