#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "testcluster/status.h"

namespace tessary::testcluster {

// One validation problem of one field, worded as the API words it
// ("metadata.name: Invalid value: "Alice": a lowercase RFC 1123 ...").
struct FieldError {
  enum class Type { kInvalid, kRequired, kTooLong, kNotSupported, kForbidden, kDuplicate };
  Type type = Type::kInvalid;
  std::string field;
  nlohmann::json value;  // the offending value; rendered as Go renders it
  std::string detail;

  // The text after the field path.
  std::string Body() const;
  // "<field>: <body>".
  std::string Text() const;
  // The cause reason in a Status ("FieldValueInvalid", ...).
  std::string Reason() const;
};

FieldError InvalidField(std::string field, nlohmann::json value, std::string detail);
FieldError RequiredField(std::string field, std::string detail = "");
FieldError TooLongField(std::string field, std::string detail);
FieldError NotSupportedField(std::string field, nlohmann::json value,
                             const std::vector<std::string>& supported);
FieldError ForbiddenField(std::string field, std::string detail);

// 422 Invalid: "<Kind> "<name>" is invalid: <error>" or "... is invalid: [<e1>, <e2>]".
Status InvalidStatus(const GroupKind& kind, std::string_view name, const std::vector<FieldError>& errors);

// Go's %#v rendering of a string slice: []string{"a", "b"}.
std::string GoStringSlice(const std::vector<std::string>& values);

}  // namespace tessary::testcluster
