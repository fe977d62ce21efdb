#include "service/encoding/yaml_writer.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/format.h"

namespace tessary::service {

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Words that YAML 1.1 readers (the ones Kubernetes tooling uses) resolve to
// booleans or null when they stand plain.
bool IsReservedWord(std::string_view text) {
  static constexpr std::string_view kWords[] = {"y", "yes", "n", "no", "true", "false", "on", "off", "null"};
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  for (std::string_view word : kWords) {
    if (lower == word) {
      return true;
    }
  }
  return false;
}

// Plain only for texts that begin with a letter (so no number, time or
// indicator) and hold nothing but characters that never start YAML syntax
// inside a plain scalar; everything else is quoted. Kubeconfig values are
// mostly names, URLs, tokens and base64, which all stay plain.
bool CanStandPlain(std::string_view text) {
  if (text.empty() || !IsLetter(text.front()) || IsReservedWord(text)) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsLetter(c) || IsDigit(c)) {
      continue;
    }
    switch (c) {
      case '-':
      case '_':
      case '.':
      case '/':
      case '@':
      case '+':
      case '=':
        continue;
      case ':':
        // ": " would start a mapping value and a trailing ":" reads as one.
        if (i + 1 < text.size() && text[i + 1] != ' ') {
          continue;
        }
        return false;
      default:
        return false;
    }
  }
  return true;
}

Error Emit(YAML::Emitter& out, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      if (value.empty()) {
        out << YAML::Flow << YAML::BeginMap << YAML::EndMap;
        return {};
      }
      out << YAML::BeginMap;
      // nlohmann keeps object members in a std::map, so iteration is already
      // in ascending byte order of the keys.
      for (const auto& [key, member] : value.items()) {
        out << YAML::Key;
        if (CanStandPlain(key)) {
          out << key;
        } else {
          out << YAML::DoubleQuoted << key;
        }
        out << YAML::Value;
        if (Error err = Emit(out, member)) {
          return err;
        }
      }
      out << YAML::EndMap;
      return {};
    case nlohmann::json::value_t::array:
      if (value.empty()) {
        out << YAML::Flow << YAML::BeginSeq << YAML::EndSeq;
        return {};
      }
      out << YAML::BeginSeq;
      for (const nlohmann::json& item : value) {
        if (Error err = Emit(out, item)) {
          return err;
        }
      }
      out << YAML::EndSeq;
      return {};
    case nlohmann::json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      if (CanStandPlain(text)) {
        out << text;
      } else {
        out << YAML::DoubleQuoted << text;
      }
      return {};
    }
    case nlohmann::json::value_t::boolean:
      out << YAML::TrueFalseBool << value.get<bool>();
      return {};
    case nlohmann::json::value_t::number_integer:
      out << value.get<std::int64_t>();
      return {};
    case nlohmann::json::value_t::number_unsigned:
      out << value.get<std::uint64_t>();
      return {};
    case nlohmann::json::value_t::number_float: {
      const double number = value.get<double>();
      if (!std::isfinite(number)) {
        return Error::New("YAML cannot hold a number that is not finite");
      }
      out << value.dump();
      return {};
    }
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
    case nlohmann::json::value_t::binary:
      out << YAML::Null;
      return {};
  }
  return {};
}

}  // namespace

Expected<std::string> WriteYAML(const nlohmann::json& document) {
  YAML::Emitter out;
  out.SetIndent(2);
  out.SetSeqFormat(YAML::Block);
  out.SetMapFormat(YAML::Block);
  if (Error err = Emit(out, document)) {
    return err;
  }
  if (!out.good()) {
    return Errorf("write YAML: %s", out.GetLastError());
  }
  std::string text = out.c_str();
  text.push_back('\n');
  return text;
}

}  // namespace tessary::service
