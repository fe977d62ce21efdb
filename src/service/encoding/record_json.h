#pragma once

#include <concepts>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/encoding/json_writer.h"
#include "service/records/access_report.h"
#include "service/records/account_ref.h"
#include "service/records/credential.h"
#include "service/records/grant.h"
#include "service/records/grant_spec.h"
#include "service/records/rfc3339.h"

namespace tessary::service {

// The compact JSON form of each record: members in field order, under the
// record's JSON keys where it has them and its field names otherwise, with
// "left out when empty" members omitted. Every stored grant ID depends on the
// forms of AccountRef and GrantSpec; change them never.
void WriteJSON(JsonWriter& w, const AccountRef& account);
void WriteJSON(JsonWriter& w, const GrantSpec& spec);
void WriteJSON(JsonWriter& w, const Subject& subject);
// The public fields only; the fingerprint is never serialised.
void WriteJSON(JsonWriter& w, const Grant& grant);
void WriteJSON(JsonWriter& w, const Credential& credential);
void WriteJSON(JsonWriter& w, const AccessChange& change);
void WriteJSON(JsonWriter& w, const AccessReport& report);

// Plain values, so that lists, maps and mixed documents can be digested too.
void WriteJSON(JsonWriter& w, std::string_view text);
void WriteJSON(JsonWriter& w, const std::string& text);
void WriteJSON(JsonWriter& w, const char* text);
// A parsed document with its object members in ascending byte order of their
// keys (the order nlohmann::json keeps them in), so equal contents give equal
// text whatever order they were read in. A whole number beyond the signed
// 64-bit range is written as a double.
void WriteParsedJSON(JsonWriter& w, const nlohmann::json& value);
template <std::same_as<nlohmann::json> J>
void WriteJSON(JsonWriter& w, const J& value) {
  WriteParsedJSON(w, value);
}
// An RFC 3339 string (FormatRFC3339).
void WriteJSON(JsonWriter& w, Time t);
template <std::same_as<bool> B>
void WriteJSON(JsonWriter& w, B value) {
  w.Bool(value);
}
template <std::integral I>
requires(!std::same_as<I, bool> && !std::same_as<I, char>) void WriteJSON(JsonWriter& w, I value) {
  w.Int(static_cast<std::int64_t>(value));
}
// Lists as arrays; maps as objects with their keys in ascending order; an
// absent optional as null.
template <typename T>
void WriteJSON(JsonWriter& w, const std::vector<T>& items);
template <typename T>
void WriteJSON(JsonWriter& w, const std::map<std::string, T>& members);
template <typename T>
void WriteJSON(JsonWriter& w, const std::optional<T>& value);

template <typename T>
void WriteJSON(JsonWriter& w, const std::vector<T>& items) {
  w.BeginArray();
  for (const auto& item : items) {
    WriteJSON(w, item);
  }
  w.EndArray();
}

template <typename T>
void WriteJSON(JsonWriter& w, const std::map<std::string, T>& members) {
  w.BeginObject();
  for (const auto& [key, item] : members) {
    w.Key(key);
    WriteJSON(w, item);
  }
  w.EndObject();
}

template <typename T>
void WriteJSON(JsonWriter& w, const std::optional<T>& value) {
  if (value) {
    WriteJSON(w, *value);
  } else {
    w.Null();
  }
}

// The compact JSON text of any value WriteJSON accepts.
template <typename T>
[[nodiscard]] std::string ToJSON(const T& value) {
  JsonWriter w;
  WriteJSON(w, value);
  return std::move(w).Take();
}

}  // namespace tessary::service
