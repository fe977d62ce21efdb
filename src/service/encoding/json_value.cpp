/*
 * Copies a parsed JSON document into the JsonValue tree and writes such a tree out through a
 * JsonWriter. Both directions recurse once per nesting level. Object members sit in a std::map,
 * which fixes their order in the written text.
 */
#include "service/encoding/json_value.h"

#include <nlohmann/json.hpp>

#include "service/encoding/json_writer.h"

namespace tessary::service {

JsonValue JsonValue::From(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::boolean:
      return JsonValue(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return JsonValue(json.get<std::int64_t>());
    // The library stores a parsed non-negative whole number as unsigned. Narrowing it to int64
    // lets a parsed 7 equal a JsonValue built from the int 7.
    case nlohmann::json::value_t::number_unsigned: {
      const auto value = json.get<std::uint64_t>();
      if (value <= static_cast<std::uint64_t>(INT64_MAX)) {
        return JsonValue(static_cast<std::int64_t>(value));
      }
      // Above INT64_MAX the value is rounded to a double: 18446744073709551615 becomes
      // 18446744073709551616.
      return JsonValue(static_cast<double>(value));
    }
    // 1.0 stays a double and so compares unequal to 1, though both are written as "1".
    case nlohmann::json::value_t::number_float:
      return JsonValue(json.get<double>());
    case nlohmann::json::value_t::string:
      return JsonValue(json.get<std::string>());
    case nlohmann::json::value_t::array: {
      Array items;
      items.reserve(json.size());
      for (const auto& item : json) {
        items.push_back(From(item));
      }
      return JsonValue(std::move(items));
    }
    case nlohmann::json::value_t::object: {
      Object members;
      for (const auto& [key, item] : json.items()) {
        members.emplace(key, From(item));
      }
      return JsonValue(std::move(members));
    }
    default:
      // null, discarded and binary values carry nothing a digest needs.
      return JsonValue();
  }
}

void JsonValue::Write(JsonWriter& writer) const {
  // One exact overload per alternative of value_, so none is picked through an implicit conversion
  // such as bool to int64.
  struct Visitor {
    JsonWriter& w;
    void operator()(std::nullptr_t) const { w.Null(); }
    void operator()(bool v) const { w.Bool(v); }
    void operator()(std::int64_t v) const { w.Int(v); }
    void operator()(double v) const { w.Double(v); }
    void operator()(const std::string& v) const { w.String(v); }
    void operator()(const Array& items) const {
      w.BeginArray();
      for (const auto& item : items) {
        item.Write(w);
      }
      w.EndArray();
    }
    void operator()(const Object& members) const {
      w.BeginObject();
      for (const auto& [key, item] : members) {
        w.Key(key);
        item.Write(w);
      }
      w.EndObject();
    }
  };
  std::visit(Visitor{writer}, value_);
}

}  // namespace tessary::service
