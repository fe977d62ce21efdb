#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace tessary::service {

class JsonWriter;

// A generic JSON value for in-process digests of maps, lists and booleans.
// Object members always come out with their keys in ascending byte order, so
// equal contents give equal text whatever order they were built in.
class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  using Object = std::map<std::string, JsonValue>;

  JsonValue() = default;                    // null
  JsonValue(std::nullptr_t) {}              // NOLINT(google-explicit-constructor)
  JsonValue(bool value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  // Any whole number; unsigned values above the signed 64-bit range are not expected.
  template <typename I, typename = std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>>
  JsonValue(I value) : value_(static_cast<std::int64_t>(value)) {}  // NOLINT(google-explicit-constructor)
  JsonValue(double value) : value_(value) {}                        // NOLINT(google-explicit-constructor)
  JsonValue(const char* value) : value_(std::string(value)) {}      // NOLINT(google-explicit-constructor)
  JsonValue(std::string value) : value_(std::move(value)) {}        // NOLINT(google-explicit-constructor)
  JsonValue(Array value) : value_(std::move(value)) {}              // NOLINT(google-explicit-constructor)
  JsonValue(Object value) : value_(std::move(value)) {}             // NOLINT(google-explicit-constructor)

  // The same content as a parsed document; its objects are re-sorted by key.
  [[nodiscard]] static JsonValue From(const nlohmann::json& json);

  [[nodiscard]] bool operator==(const JsonValue&) const = default;

  void Write(JsonWriter& writer) const;

 private:
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> value_;
};

}  // namespace tessary::service
