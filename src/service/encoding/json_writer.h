#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::service {

// Appends `text` as a JSON string literal with the escaping every stored
// document and digest relies on: \" \\ \n \r \t \b \f; other controls as
// \u00XX (lowercase hex); < > & as \u003c \u003e \u0026; U+2028 and U+2029 as
// \u2028 \u2029; each byte of invalid UTF-8 as \ufffd; everything else as is.
void AppendJSONString(std::string& out, std::string_view text);

// Writes compact JSON (no white space) in the order the calls are made, so
// records come out with their members in field order. Commas are placed
// automatically; the caller keeps Begin/End calls balanced and calls Key before
// every value inside an object.
class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view value);
  JsonWriter& Bool(bool value);
  JsonWriter& Int(std::int64_t value);
  // 17 significant digits, which read back as the same double; non-finite values as null.
  JsonWriter& Double(double value);
  JsonWriter& Null();

  // A string member that is left out when `value` is empty.
  JsonWriter& StringOmitEmpty(std::string_view name, std::string_view value);

  [[nodiscard]] const std::string& str() const { return out_; }
  [[nodiscard]] std::string Take() && { return std::move(out_); }

 private:
  void BeforeValue();

  std::string out_;
  // One entry per open container: true until its first element is written.
  std::vector<bool> first_;
  bool after_key_ = false;
};

}  // namespace tessary::service
