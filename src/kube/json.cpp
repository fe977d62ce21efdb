/*
 * Gives typed, path-aware reads over two forms of decoded JSON. A Value holds either a pointer
 * into a Json document or a tape and a node index, and the helpers in the unnamed namespace pick
 * the form by testing the json pointer, so the getters need not know which one they read. The
 * typed getters go through Field, which checks presence and type before a helper extracts the
 * payload. Readers from Object and Objects share their parent's Error pointer, so the first
 * failure at any depth is the one kept.
 */
#include "kube/json.h"

#include <algorithm>

#include "core/format.h"
#include "core/time.h"

namespace tessary::kube {
namespace {

const Json& NullJson() {
  static const Json kNull;
  return kNull;
}

// Erasing by key throws on a Json value that is not an object, so clearing a field of a null or
// scalar value is made a no-op.
void EraseMember(Json* object, std::string_view key) {
  if (object->is_object()) {
    object->erase(std::string(key));
  }
}

using Value = FieldReader::Value;

Json::value_t TypeOf(const Value& v) {
  if (v.json != nullptr) {
    return v.json->type();
  }
  switch (v.tape->TypeOf(v.node)) {
    case JsonTape::Type::kNull:
      return Json::value_t::null;
    case JsonTape::Type::kBoolean:
      return Json::value_t::boolean;
    case JsonTape::Type::kInteger:
      return Json::value_t::number_integer;
    case JsonTape::Type::kUnsigned:
      return Json::value_t::number_unsigned;
    case JsonTape::Type::kFloat:
      return Json::value_t::number_float;
    case JsonTape::Type::kString:
      return Json::value_t::string;
    case JsonTape::Type::kArray:
      return Json::value_t::array;
    case JsonTape::Type::kObject:
      return Json::value_t::object;
  }
  return Json::value_t::null;
}

// Member `key` of an object.
std::optional<Value> Member(const Value& object, std::string_view key) {
  if (object.json != nullptr) {
    const auto it = object.json->find(key);
    return it == object.json->end() ? std::nullopt : std::optional<Value>(Value{.json = &*it});
  }
  const auto node = object.tape->Find(object.node, key);
  return node ? std::optional<Value>(Value{.tape = object.tape, .node = *node}) : std::nullopt;
}

// Callers check for a string first: get_ref throws on another type, and the tape would read the
// wrong union member. The view borrows from the document or tape.
std::string_view StringOf(const Value& v) {
  return v.json != nullptr ? std::string_view(v.json->get_ref<const std::string&>())
                           : v.tape->StringOf(v.node);
}

bool BoolOf(const Value& v) { return v.json != nullptr ? v.json->get<bool>() : v.tape->BooleanOf(v.node); }

int64_t IntOf(const Value& v) {
  return v.json != nullptr ? v.json->get<int64_t>() : v.tape->IntegerOf(v.node);
}

std::vector<Value> ElementsOf(const Value& array) {
  std::vector<Value> out;
  if (array.json != nullptr) {
    out.reserve(array.json->size());
    for (const Json& item : *array.json) {
      out.push_back(Value{.json = &item});
    }
    return out;
  }
  for (const JsonTape::Index node : array.tape->Elements(array.node)) {
    out.push_back(Value{.tape = array.tape, .node = node});
  }
  return out;
}

// The members of an object in key order, the order a Json document keeps
// them in (a tape holds no repeated key, so the orders agree).
std::vector<std::pair<std::string_view, Value>> MembersOf(const Value& object) {
  std::vector<std::pair<std::string_view, Value>> out;
  if (object.json != nullptr) {
    out.reserve(object.json->size());
    for (auto it = object.json->begin(); it != object.json->end(); ++it) {
      out.emplace_back(it.key(), Value{.json = &it.value()});
    }
    return out;
  }
  for (const auto& [key, value] : object.tape->Members(object.node)) {
    out.emplace_back(object.tape->StringOf(key), Value{.tape = object.tape, .node = value});
  }
  // Tape members come in text order. Sorting gives StringMap and StringsMap the ascending keys
  // that make their end() hints right, and makes both forms report the same first error.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

}  // namespace

Expected<Json> ParseJson(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& e) {
    return Errorf("invalid JSON at byte %d", static_cast<int64_t>(e.byte));
  } catch (const std::exception&) {
    // A number too large for a double, such as 1e999, throws out_of_range rather than parse_error,
    // so it lands here without a byte position.
    return Error::New("invalid JSON");
  }
}

FieldReader::FieldReader(const Json& object, std::string path, Error* error)
    : FieldReader(Value{.json = &object}, std::move(path), error) {}

FieldReader::FieldReader(const JsonTape& tape, JsonTape::Index object, std::string path, Error* error)
    : FieldReader(Value{.tape = &tape, .node = object}, std::move(path), error) {}

FieldReader::FieldReader(Value object, std::string path, Error* error)
    : object_(object), path_(std::move(path)), error_(error) {}

std::string FieldReader::PathOf(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

void FieldReader::Fail(std::string_view key, std::string_view what) const {
  if (error_ != nullptr && !*error_) {
    *error_ = Errorf("%s: expected %s", PathOf(key), what);
  }
}

bool FieldReader::IsObject() const { return TypeOf(object_) == Json::value_t::object; }

bool FieldReader::IsNull() const { return TypeOf(object_) == Json::value_t::null; }

// Common gate of the typed getters: a non-object, an absent member and a null member give nullopt
// silently, while a member of another type also records an error. A returned Value therefore has
// the type the extracting helper needs.
std::optional<FieldReader::Value> FieldReader::Field(std::string_view key, Json::value_t want,
                                                     std::string_view what) const {
  if (!IsObject()) {
    return std::nullopt;
  }
  const std::optional<Value> member = Member(object_, key);
  if (!member) {
    return std::nullopt;
  }
  const Json::value_t type = TypeOf(*member);
  if (type == Json::value_t::null) {
    return std::nullopt;
  }
  // Both forms store 5 as unsigned and -5 as signed, so a wanted integer accepts either. 5.0 is a
  // float and fails.
  const bool number_ok = want == Json::value_t::number_integer &&
                         (type == Json::value_t::number_integer || type == Json::value_t::number_unsigned);
  if (type != want && !number_ok) {
    Fail(key, what);
    return std::nullopt;
  }
  return member;
}

// Checks presence, not type: a member of the wrong type counts as present and records no error.
bool FieldReader::Has(std::string_view key) const {
  if (!IsObject()) {
    return false;
  }
  const std::optional<Value> member = Member(object_, key);
  return member && TypeOf(*member) != Json::value_t::null;
}

std::string FieldReader::String(std::string_view key) const {
  const auto v = Field(key, Json::value_t::string, "a string");
  return v ? std::string(StringOf(*v)) : std::string();
}

bool FieldReader::Bool(std::string_view key) const { return OptionalBool(key).value_or(false); }

std::optional<bool> FieldReader::OptionalBool(std::string_view key) const {
  const auto v = Field(key, Json::value_t::boolean, "a boolean");
  return v ? std::optional<bool>(BoolOf(*v)) : std::nullopt;
}

int64_t FieldReader::Int(std::string_view key) const { return OptionalInt(key).value_or(0); }

std::optional<int64_t> FieldReader::OptionalInt(std::string_view key) const {
  const auto v = Field(key, Json::value_t::number_integer, "a whole number");
  return v ? std::optional<int64_t>(IntOf(*v)) : std::nullopt;
}

std::optional<Time> FieldReader::OptionalTime(std::string_view key) const {
  const std::string text = String(key);
  // The text is empty for an absent, null, empty or wrongly typed field; in the last case String
  // has already recorded the error.
  if (text.empty()) {
    return std::nullopt;
  }
  auto t = ParseRFC3339(text);
  if (!t) {
    Fail(key, Sprintf("an RFC 3339 time in %s", kTimeRangeText));
    return std::nullopt;
  }
  return *t;
}

std::vector<std::string> FieldReader::Strings(std::string_view key) const {
  std::vector<std::string> out;
  const auto v = Field(key, Json::value_t::array, "an array of strings");
  if (!v) {
    return out;
  }
  const std::vector<Value> items = ElementsOf(*v);
  out.reserve(items.size());
  for (const Value& item : items) {
    // Unlike a null field, a null element is an error. One bad element discards those already
    // read, so callers get the whole list or nothing.
    if (TypeOf(item) != Json::value_t::string) {
      Fail(key, "an array of strings");
      return {};
    }
    out.emplace_back(StringOf(item));
  }
  return out;
}

std::map<std::string, std::string> FieldReader::StringMap(std::string_view key) const {
  std::map<std::string, std::string> out;
  const auto v = Field(key, Json::value_t::object, "an object of strings");
  if (!v) {
    return out;
  }
  for (const auto& [k, item] : MembersOf(*v)) {
    if (TypeOf(item) != Json::value_t::string) {
      Fail(key, "an object of strings");
      return {};
    }
    out.emplace_hint(out.end(), k, StringOf(item));
  }
  return out;
}

std::map<std::string, std::vector<std::string>> FieldReader::StringsMap(std::string_view key) const {
  std::map<std::string, std::vector<std::string>> out;
  const auto v = Field(key, Json::value_t::object, "an object of string arrays");
  if (!v) {
    return out;
  }
  // Strings looks each key up again through this inner reader, which puts the key in error paths,
  // as in "extra.groups". A null or wrongly typed member keeps its key with an empty list.
  const FieldReader inner(*v, PathOf(key), error_);
  for (const auto& [k, item] : MembersOf(*v)) {
    out.emplace_hint(out.end(), k, inner.Strings(k));
  }
  return out;
}

FieldReader FieldReader::Object(std::string_view key) const {
  const auto v = Field(key, Json::value_t::object, "an object");
  // An absent, null or wrongly typed member yields a reader over null, whose getters return empty
  // values without further errors, so callers can chain lookups without testing each level.
  return {v ? *v : Value{.json = &NullJson()}, PathOf(key), error_};
}

std::vector<FieldReader> FieldReader::Objects(std::string_view key) const {
  std::vector<FieldReader> out;
  const auto v = Field(key, Json::value_t::array, "an array");
  if (!v) {
    return out;
  }
  const std::vector<Value> items = ElementsOf(*v);
  out.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string path = Sprintf("%s[%d]", PathOf(key), static_cast<int64_t>(i));
    // Elements that are not objects, null included, are skipped, so the result can be shorter than
    // the array. Paths keep the array index: after a bad items[0], the first reader is still named
    // items[1].
    if (TypeOf(items[i]) != Json::value_t::object) {
      if (error_ != nullptr && !*error_) {
        *error_ = Errorf("%s: expected an object", path);
      }
      continue;
    }
    out.push_back(FieldReader(items[i], path, error_));
  }
  return out;
}

Expected<ParsedJson> ParsedJson::Parse(std::string_view text) {
  ParsedJson out;
  // A decline can mean invalid JSON or merely text outside the tape's subset, such as a repeated
  // key, so ParseJson decides between an error and a document.
  out.tape_ = JsonTape::Parse(text);
  if (!out.tape_) {
    auto json = ParseJson(text);
    if (!json) {
      return json.error();
    }
    out.json_ = std::move(*json);
  }
  return out;
}

// The reader points into this object, which must stay alive and unmoved while the reader, or one
// derived from it, is in use.
FieldReader ParsedJson::Reader(std::string path, Error* error) const {
  return tape_ ? FieldReader(*tape_, JsonTape::Root(), std::move(path), error)
               : FieldReader(json_, std::move(path), error);
}

// Assigning through operator[] turns a null value into an object but throws on other non-objects;
// the same holds for the two writers below.
void SetString(Json* object, std::string_view key, const std::string& value) {
  if (value.empty()) {
    EraseMember(object, key);
  } else {
    (*object)[std::string(key)] = value;
  }
}

void SetStrings(Json* object, std::string_view key, const std::vector<std::string>& values) {
  if (values.empty()) {
    EraseMember(object, key);
  } else {
    (*object)[std::string(key)] = values;
  }
}

void SetStringMap(Json* object, std::string_view key, const std::map<std::string, std::string>& values) {
  if (values.empty()) {
    EraseMember(object, key);
  } else {
    (*object)[std::string(key)] = values;
  }
}

}  // namespace tessary::kube
