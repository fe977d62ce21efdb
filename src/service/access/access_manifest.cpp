#include "service/access/access_manifest.h"

#include <yaml-cpp/yaml.h>

#include <map>

#include "core/format.h"
#include "kube/yaml_json.h"
#include "kube/yaml_load.h"
#include "service/access/desired_grants.h"

namespace tessary::service {

namespace {

std::string Position(const YAML::Mark& mark) {
  return Sprintf("line %d, column %d", mark.line + 1, mark.column + 1);
}

// Bounds on the shape of an access file. A real one is a short list of
// grants; anchors and aliases can make a few lines stand for billions of
// nodes, and deep nesting exhausts the stack of every recursive reader.
constexpr std::size_t kMaxNodes = 100000;
constexpr int kMaxDepth = 64;

// yaml-cpp keeps every entry of a mapping, repeated keys included, so strict
// reading has to refuse them itself, at any depth. It also counts the nodes,
// aliases expanded, so the conversion after it is bounded too.
Error CheckRepeatedKeys(const YAML::Node& node, int depth, std::size_t& nodes) {
  if (++nodes > kMaxNodes) {
    return Error::New("the document is too large (too many nodes or aliases)");
  }
  if (depth > kMaxDepth) {
    return Errorf("%s: the document is nested too deeply", Position(node.Mark()));
  }
  if (node.IsSequence()) {
    for (const YAML::Node& item : node) {
      if (Error err = CheckRepeatedKeys(item, depth + 1, nodes)) {
        return err;
      }
    }
  }
  if (!node.IsMap()) {
    return {};
  }
  std::map<std::string, YAML::Mark> seen;
  for (const auto& entry : node) {
    if (!entry.first.IsScalar()) {
      return Errorf("%s: mapping keys must be strings", Position(entry.first.Mark()));
    }
    const auto [first, inserted] = seen.emplace(entry.first.Scalar(), entry.first.Mark());
    if (!inserted) {
      return Errorf("%s: mapping key %q already defined at %s", Position(entry.first.Mark()),
                    entry.first.Scalar(), Position(first->second));
    }
    if (Error err = CheckRepeatedKeys(entry.second, depth + 1, nodes)) {
      return err;
    }
  }
  return {};
}

// The document as a generic mapping; an empty or null document is an empty one.
Expected<kube::Json> DecodeGeneric(std::string_view data) {
  try {
    auto loaded = kube::LoadBoundedYaml(data);
    if (!loaded) {
      return loaded.error();
    }
    const YAML::Node& root = *loaded;
    std::size_t nodes = 0;
    if (Error err = CheckRepeatedKeys(root, 0, nodes)) {
      return err;
    }
    kube::Json json = kube::YamlToJson(root);
    if (json.is_null()) {
      return kube::Json::object();
    }
    if (!json.is_object()) {
      return Error::New("the document must be a mapping");
    }
    return json;
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) {
      return Error::New(e.msg);
    }
    return Errorf("%s: %s", Position(e.mark), e.msg);
  } catch (const std::exception& e) {
    // Out of memory or a JSON failure in the conversion: still an unreadable file.
    return Error::New(e.what());
  }
}

Error DecodeString(const kube::Json& value, const std::string& path, std::string& out) {
  if (value.is_null()) {
    out.clear();
    return {};
  }
  if (!value.is_string()) {
    return Errorf("%s: expected a string", path);
  }
  out = value.get<std::string>();
  return {};
}

Expected<GrantSpec> DecodeGrant(const kube::Json& item, const std::string& path) {
  GrantSpec spec;
  if (item.is_null()) {
    return spec;
  }
  if (!item.is_object()) {
    return Errorf("%s: expected an object", path);
  }
  for (const auto& [key, value] : item.items()) {
    std::string* field = key == "scope"       ? &spec.scope
                         : key == "namespace" ? &spec.namespace_name
                         : key == "roleKind"  ? &spec.role_kind
                         : key == "roleName"  ? &spec.role_name
                                              : nullptr;
    if (field == nullptr) {
      return Errorf("%s: unknown field %q", path, key);
    }
    std::string fieldPath = path;
    fieldPath.append(".").append(key);
    if (Error err = DecodeString(value, fieldPath, *field)) {
      return err;
    }
  }
  return spec;
}

// The strict typed reading of the access file; `grants` is absent when null.
Expected<std::optional<std::vector<GrantSpec>>> DecodeManifest(const kube::Json& document) {
  std::optional<std::vector<GrantSpec>> grants;
  for (const auto& [key, value] : document.items()) {
    if (key != "grants") {
      return Errorf("unknown field %q", key);
    }
    if (value.is_null()) {
      continue;
    }
    if (!value.is_array()) {
      return Error::New("grants: expected an array");
    }
    grants.emplace();
    for (size_t i = 0; i < value.size(); ++i) {
      auto spec = DecodeGrant(value[i], Sprintf("grants[%d]", i));
      if (!spec) {
        return spec.error();
      }
      grants->push_back(std::move(*spec));
    }
  }
  return grants;
}

}  // namespace

Expected<std::vector<GrantSpec>> ParseAccessManifest(std::string_view data) {
  auto document = DecodeGeneric(data);
  if (!document) {
    return Errorf("invalid access file: %w", document.error());
  }
  // An access file replaces the account's managed grants, so leaving the list
  // out by accident must not read as "remove them all".
  if (!document->contains("grants")) {
    return Error::New("access file must explicitly contain grants (use grants: [] to remove managed grants)");
  }
  auto manifest = DecodeManifest(*document);
  if (!manifest) {
    return Errorf("invalid access file: %w", manifest.error());
  }
  if (!*manifest) {
    return Error::New("grants must be an array, not null");
  }
  if (Error err = internal::CheckDesiredGrants(**manifest)) {
    return err;
  }
  return std::move(**manifest);
}

}  // namespace tessary::service
