#include "kube/json.h"

#include "core/format.h"
#include "core/time.h"

namespace tessary::kube {
namespace {

const Json& NullJson() {
  static const Json kNull;
  return kNull;
}

void EraseMember(Json* object, std::string_view key) {
  if (object->is_object()) {
    object->erase(std::string(key));
  }
}

}  // namespace

Expected<Json> ParseJson(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& e) {
    return Errorf("invalid JSON at byte %d", static_cast<int64_t>(e.byte));
  } catch (const std::exception&) {
    return Error::New("invalid JSON");
  }
}

FieldReader::FieldReader(const Json& object, std::string path, Error* error)
    : object_(&object), path_(std::move(path)), error_(error) {}

std::string FieldReader::PathOf(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

void FieldReader::Fail(std::string_view key, std::string_view what) const {
  if (error_ != nullptr && !*error_) {
    *error_ = Errorf("%s: expected %s", PathOf(key), what);
  }
}

const Json* FieldReader::Field(std::string_view key, Json::value_t want, std::string_view what) const {
  if (!object_->is_object()) {
    return nullptr;
  }
  const auto it = object_->find(key);
  if (it == object_->end() || it->is_null()) {
    return nullptr;
  }
  const bool number_ok =
      want == Json::value_t::number_integer && (it->is_number_integer() || it->is_number_unsigned());
  if (it->type() != want && !number_ok) {
    Fail(key, what);
    return nullptr;
  }
  return &*it;
}

bool FieldReader::Has(std::string_view key) const {
  return object_->is_object() && object_->contains(key) && !(*object_)[std::string(key)].is_null();
}

std::string FieldReader::String(std::string_view key) const {
  const Json* v = Field(key, Json::value_t::string, "a string");
  return v ? v->get<std::string>() : std::string();
}

bool FieldReader::Bool(std::string_view key) const { return OptionalBool(key).value_or(false); }

std::optional<bool> FieldReader::OptionalBool(std::string_view key) const {
  const Json* v = Field(key, Json::value_t::boolean, "a boolean");
  return v ? std::optional<bool>(v->get<bool>()) : std::nullopt;
}

int64_t FieldReader::Int(std::string_view key) const { return OptionalInt(key).value_or(0); }

std::optional<int64_t> FieldReader::OptionalInt(std::string_view key) const {
  const Json* v = Field(key, Json::value_t::number_integer, "a whole number");
  return v ? std::optional<int64_t>(v->get<int64_t>()) : std::nullopt;
}

std::optional<Time> FieldReader::OptionalTime(std::string_view key) const {
  const std::string text = String(key);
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
  const Json* v = Field(key, Json::value_t::array, "an array of strings");
  if (v == nullptr) {
    return out;
  }
  for (const auto& item : *v) {
    if (!item.is_string()) {
      Fail(key, "an array of strings");
      return {};
    }
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::map<std::string, std::string> FieldReader::StringMap(std::string_view key) const {
  std::map<std::string, std::string> out;
  const Json* v = Field(key, Json::value_t::object, "an object of strings");
  if (v == nullptr) {
    return out;
  }
  for (const auto& [k, item] : v->items()) {
    if (!item.is_string()) {
      Fail(key, "an object of strings");
      return {};
    }
    out.emplace(k, item.get<std::string>());
  }
  return out;
}

std::map<std::string, std::vector<std::string>> FieldReader::StringsMap(std::string_view key) const {
  std::map<std::string, std::vector<std::string>> out;
  const Json* v = Field(key, Json::value_t::object, "an object of string arrays");
  if (v == nullptr) {
    return out;
  }
  for (const auto& [k, item] : v->items()) {
    FieldReader inner(*v, PathOf(key), error_);
    out.emplace(k, inner.Strings(k));
  }
  return out;
}

FieldReader FieldReader::Object(std::string_view key) const {
  const Json* v = Field(key, Json::value_t::object, "an object");
  return {v ? *v : NullJson(), PathOf(key), error_};
}

std::vector<FieldReader> FieldReader::Objects(std::string_view key) const {
  std::vector<FieldReader> out;
  const Json* v = Field(key, Json::value_t::array, "an array");
  if (v == nullptr) {
    return out;
  }
  for (size_t i = 0; i < v->size(); ++i) {
    const std::string path = Sprintf("%s[%d]", PathOf(key), static_cast<int64_t>(i));
    if (!(*v)[i].is_object()) {
      if (error_ != nullptr && !*error_) {
        *error_ = Errorf("%s: expected an object", path);
      }
      continue;
    }
    out.emplace_back((*v)[i], path, error_);
  }
  return out;
}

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
