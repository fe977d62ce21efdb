/*
 * Builds validation errors and turns a list of them into one 422 Status. The builder functions
 * pair a field path with an error type, a value and a detail, and Body, Text and Reason derive the
 * wording from those. InvalidStatus joins the Text of the errors into the message and lists each
 * error again as a separate cause.
 */
#include "testcluster/field_error.h"

#include "core/format.h"

namespace tessary::testcluster {
namespace {

// Strings come out quoted, while numbers, booleans and arrays keep their JSON form, so the number
// 5 stays 5.
std::string RenderValue(const nlohmann::json& value) {
  if (value.is_string()) {
    return Quote(value.get<std::string>());
  }
  if (value.is_null()) {
    // Go prints a nil value as the quoted text "null".
    return "\"null\"";
  }
  if (value.is_object() && value.contains("$go")) {
    // A value pre-rendered in Go syntax by the caller (a struct or a slice).
    return value["$go"].get<std::string>();
  }
  return value.dump();
}

}  // namespace

std::string FieldError::Body() const {
  std::string s;
  // Only the invalid, unsupported and duplicate cases print the value, so the builders of the
  // other types can leave it null.
  switch (type) {
    case Type::kInvalid:
      s = "Invalid value: " + RenderValue(value);
      break;
    case Type::kRequired:
      s = "Required value";
      break;
    case Type::kTooLong:
      s = "Too long";
      break;
    case Type::kNotSupported:
      s = "Unsupported value: " + RenderValue(value);
      break;
    case Type::kForbidden:
      s = "Forbidden";
      break;
    case Type::kDuplicate:
      s = "Duplicate value: " + RenderValue(value);
      break;
  }
  if (!detail.empty()) {
    s += ": " + detail;
  }
  return s;
}

std::string FieldError::Text() const { return field + ": " + Body(); }

std::string FieldError::Reason() const {
  switch (type) {
    case Type::kInvalid:
      return "FieldValueInvalid";
    case Type::kRequired:
      return "FieldValueRequired";
    case Type::kTooLong:
      return "FieldValueTooLong";
    case Type::kNotSupported:
      return "FieldValueNotSupported";
    case Type::kForbidden:
      return "FieldValueForbidden";
    case Type::kDuplicate:
      return "FieldValueDuplicate";
  }
  // Reached only if type holds a number outside the enum, since each named case returns above.
  return "FieldValueInvalid";
}

FieldError InvalidField(std::string field, nlohmann::json value, std::string detail) {
  return {FieldError::Type::kInvalid, std::move(field), std::move(value), std::move(detail)};
}

FieldError RequiredField(std::string field, std::string detail) {
  return {FieldError::Type::kRequired, std::move(field), nullptr, std::move(detail)};
}

FieldError TooLongField(std::string field, std::string detail) {
  return {FieldError::Type::kTooLong, std::move(field), nullptr, std::move(detail)};
}

FieldError NotSupportedField(std::string field, nlohmann::json value,
                             const std::vector<std::string>& supported) {
  // The values a and b give: supported values: "a", "b".
  std::string detail = "supported values: ";
  for (std::size_t i = 0; i < supported.size(); ++i) {
    detail += (i ? ", " : "") + Quote(supported[i]);
  }
  return {FieldError::Type::kNotSupported, std::move(field), std::move(value), std::move(detail)};
}

FieldError ForbiddenField(std::string field, std::string detail) {
  return {FieldError::Type::kForbidden, std::move(field), nullptr, std::move(detail)};
}

Status InvalidStatus(const GroupKind& kind, std::string_view name, const std::vector<FieldError>& errors) {
  std::string aggregate;
  // One error stands bare, as in "spec.x: Required value", while two give "[spec.x: Required
  // value, spec.y: Forbidden]". An empty list also takes the bracket branch and gives "[]".
  if (errors.size() == 1) {
    aggregate = errors[0].Text();
  } else {
    aggregate = "[";
    for (std::size_t i = 0; i < errors.size(); ++i) {
      aggregate += (i ? ", " : "") + errors[i].Text();
    }
    aggregate += "]";
  }
  nlohmann::json causes = nlohmann::json::array();
  for (const auto& e : errors) {
    // The message is Body and not Text because the field path travels in its own member.
    causes.push_back({{"reason", e.Reason()}, {"message", e.Body()}, {"field", e.field}});
  }
  nlohmann::json details = {{"name", name}, {"kind", kind.kind}, {"causes", causes}};
  // The core API group has an empty name, and the group member is then left out.
  if (!kind.group.empty()) {
    details["group"] = kind.group;
  }
  return {422, "Invalid", Sprintf("%s %q is invalid: %s", kind.String(), name, aggregate),
          std::move(details)};
}

// An empty list gives []string{}.
std::string GoStringSlice(const std::vector<std::string>& values) {
  std::string s = "[]string{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    s += (i ? ", " : "") + Quote(values[i]);
  }
  return s + "}";
}

}  // namespace tessary::testcluster
