#include "kube/yaml_json.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string_view>

namespace tessary::kube {
namespace {

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// [-+]?[0-9]+
bool IsPlainInt(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    s.remove_prefix(1);
  }
  return AllDigits(s);
}

// [-+]? then digits "." digits* | "." digits | digits, then an optional
// exponent, which plain digits must have. Checked by hand: a regular
// expression engine recurses per character and a long value overflows the stack.
bool IsPlainFloat(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    s.remove_prefix(1);
  }
  std::string_view mantissa = s;
  std::string_view exponent;
  bool hasExponent = false;
  if (const auto e = s.find_first_of("eE"); e != std::string_view::npos) {
    mantissa = s.substr(0, e);
    exponent = s.substr(e + 1);
    hasExponent = true;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      exponent.remove_prefix(1);
    }
    if (!AllDigits(exponent)) {
      return false;
    }
  }
  const auto dot = mantissa.find('.');
  if (dot == std::string_view::npos) {
    return hasExponent && AllDigits(mantissa);
  }
  const std::string_view whole = mantissa.substr(0, dot);
  const std::string_view fraction = mantissa.substr(dot + 1);
  if (!whole.empty() && !AllDigits(whole)) {
    return false;
  }
  if (!fraction.empty() && !AllDigits(fraction)) {
    return false;
  }
  return !whole.empty() || !fraction.empty();
}

Json PlainScalar(const std::string& text) {
  if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") {
    return nullptr;
  }
  if (text == "true" || text == "True" || text == "TRUE") {
    return true;
  }
  if (text == "false" || text == "False" || text == "FALSE") {
    return false;
  }
  if (IsPlainInt(text)) {
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == 0) {
      return v;
    }
  }
  if (IsPlainFloat(text)) {
    return std::strtod(text.c_str(), nullptr);
  }
  return text;
}

// A YAML document can stand for far more than its text: an anchor may be
// used inside itself (a cycle) or aliased in layers (billions of nodes from a
// few lines). Real documents are small and shallow, so the conversion stops
// at these bounds instead of exhausting the stack or the memory.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxNodes = 100000;

Json Convert(const YAML::Node& node, int depth, std::size_t& nodes) {
  if (++nodes > kMaxNodes) {
    throw YAML::Exception(node.Mark(), "the document is too large (too many nodes or aliases)");
  }
  if (depth > kMaxDepth) {
    throw YAML::Exception(node.Mark(), "the document is nested too deeply");
  }
  switch (node.Type()) {
    case YAML::NodeType::Undefined:
    case YAML::NodeType::Null:
      return nullptr;
    case YAML::NodeType::Scalar:
      // A non-plain tag ("!") marks a quoted scalar, which is always text.
      return node.Tag() == "!" ? Json(node.Scalar()) : PlainScalar(node.Scalar());
    case YAML::NodeType::Sequence: {
      Json out = Json::array();
      for (const auto& item : node) {
        out.push_back(Convert(item, depth + 1, nodes));
      }
      return out;
    }
    case YAML::NodeType::Map: {
      Json out = Json::object();
      for (const auto& kv : node) {
        out[kv.first.as<std::string>()] = Convert(kv.second, depth + 1, nodes);
      }
      return out;
    }
  }
  return nullptr;
}

}  // namespace

Json YamlToJson(const YAML::Node& node) {
  std::size_t nodes = 0;
  return Convert(node, 0, nodes);
}

}  // namespace tessary::kube
