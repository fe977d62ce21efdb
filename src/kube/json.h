#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"
#include "core/time.h"
#include "kube/json_tape.h"

namespace tessary::kube {

using Json = nlohmann::json;

// Parses JSON text. The error names the byte offset only: bodies and plugin
// output may hold tokens, so their content never reaches an error text.
[[nodiscard]] Expected<Json> ParseJson(std::string_view text);

// Reads typed fields of one decoded JSON object the way the API machinery
// decodes: absent and null fields read as empty values, unknown fields are
// ignored, and the first field of the wrong type is remembered in `error`
// by its path ("metadata.labels: expected an object"), never by its value.
// It reads a parsed Json document or a JsonTape alike, with the same results
// and errors, so each kind's decoder is written once for both.
class FieldReader {
 public:
  FieldReader(const Json& object, std::string path, Error* error);
  // Reads node `object` of `tape`, which must outlive the reader.
  FieldReader(const JsonTape& tape, JsonTape::Index object, std::string path, Error* error);

  [[nodiscard]] std::string String(std::string_view key) const;
  [[nodiscard]] bool Bool(std::string_view key) const;
  [[nodiscard]] std::optional<bool> OptionalBool(std::string_view key) const;
  [[nodiscard]] int64_t Int(std::string_view key) const;
  [[nodiscard]] std::optional<int64_t> OptionalInt(std::string_view key) const;
  [[nodiscard]] std::optional<Time> OptionalTime(std::string_view key) const;
  [[nodiscard]] std::vector<std::string> Strings(std::string_view key) const;
  [[nodiscard]] std::map<std::string, std::string> StringMap(std::string_view key) const;
  [[nodiscard]] std::map<std::string, std::vector<std::string>> StringsMap(std::string_view key) const;
  // A reader for a nested object; an absent one reads as empty.
  [[nodiscard]] FieldReader Object(std::string_view key) const;
  [[nodiscard]] bool Has(std::string_view key) const;
  // The readers of an array of objects, in order; an absent array gives none.
  [[nodiscard]] std::vector<FieldReader> Objects(std::string_view key) const;
  // A reader of the same object that keeps its first error in `error` and
  // names paths from `path`.
  [[nodiscard]] FieldReader WithError(std::string path, Error* error) const {
    return {object_, std::move(path), error};
  }
  // Whether the value read is a JSON object at all, or null (as the reader
  // of an absent member reads).
  [[nodiscard]] bool IsObject() const;
  [[nodiscard]] bool IsNull() const;

  // One JSON value, in a Json document or in a tape.
  struct Value {
    const Json* json = nullptr;
    const JsonTape* tape = nullptr;
    JsonTape::Index node = 0;
  };

 private:
  FieldReader(Value object, std::string path, Error* error);
  std::optional<Value> Field(std::string_view key, Json::value_t want, std::string_view what) const;
  void Fail(std::string_view key, std::string_view what) const;
  std::string PathOf(std::string_view key) const;

  Value object_;
  std::string path_;
  Error* error_;
};

// A JSON text to be read through FieldReader, read into a JsonTape when the
// tape takes it and parsed into a Json document otherwise. The text must
// outlive it.
class ParsedJson {
 public:
  // Fails as ParseJson does.
  [[nodiscard]] static Expected<ParsedJson> Parse(std::string_view text);
  [[nodiscard]] FieldReader Reader(std::string path, Error* error) const;

 private:
  std::optional<JsonTape> tape_{};
  Json json_{};
};

// Writers that follow the API's omitempty convention: an empty value removes
// the member, so a cleared field really disappears from an updated object.
void SetString(Json* object, std::string_view key, const std::string& value);
void SetStrings(Json* object, std::string_view key, const std::vector<std::string>& values);
void SetStringMap(Json* object, std::string_view key, const std::map<std::string, std::string>& values);

}  // namespace tessary::kube
