/*
 * Checks names, label keys and label values against the API's rules and reports each problem as
 * text. IsLabel, IsSubdomain and IsQualifiedPart test only the shape of a string. The Check
 * functions add the length limits and turn failures into messages. In general they go on after a
 * failure, so one value can earn both a length and a shape message, in that order. Nothing is kept
 * between calls.
 */
#include "testcluster/names.h"

namespace tessary::testcluster {
namespace {

// The patterns in these messages are only text. The hand-written loops below do the matching, so a
// change to one needs the same change to the other.
constexpr std::string_view kLabelMessage =
    "a lowercase RFC 1123 label must consist of lower case alphanumeric characters or '-', "
    "and must start and end with an alphanumeric character (e.g. 'my-name',  or '123-abc', "
    "regex used for validation is '[a-z0-9]([-a-z0-9]*[a-z0-9])?')";
constexpr std::string_view kSubdomainMessage =
    "a lowercase RFC 1123 subdomain must consist of lower case alphanumeric characters, '-' or '.', and must "
    "start and end with an alphanumeric character (e.g. 'example.com', regex used for validation is "
    "'[a-z0-9]([-a-z0-9]*[a-z0-9])?(\\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*')";
// Stands apart from its messages because CheckQualifiedName puts it into two of them.
constexpr std::string_view kQualifiedPattern = "([A-Za-z0-9][-A-Za-z0-9_.]*)?[A-Za-z0-9]";
constexpr std::string_view kLabelValueMessage =
    "a valid label must be an empty string or consist of alphanumeric characters, '-', '_' or '.', "
    "and must start and end with an alphanumeric character (e.g. 'MyValue',  or 'my_value',  or '12345', "
    "regex used for validation is '(([A-Za-z0-9][-A-Za-z0-9_.]*)?[A-Za-z0-9])?')";

// Compares plain ASCII ranges, so the locale has no effect and bytes of UTF-8 sequences are
// refused.
bool LowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool Alnum(char c) { return LowerAlnum(c) || (c >= 'A' && c <= 'Z'); }

// Length is left to the callers, so a single label inside a subdomain may exceed 63 characters as
// long as the whole stays within 253.
bool IsLabel(std::string_view v) {
  if (v.empty() || !LowerAlnum(v.front()) || !LowerAlnum(v.back())) {
    return false;
  }
  for (char c : v) {
    if (!LowerAlnum(c) && c != '-') {
      return false;
    }
  }
  return true;
}

bool IsSubdomain(std::string_view v) {
  if (v.empty()) {
    return false;
  }
  // Each round tests the piece between start and the next dot. For "a..b" the second piece is
  // empty, and IsLabel refuses it.
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = v.find('.', start);
    if (!IsLabel(v.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start))) {
      return false;
    }
    if (dot == std::string_view::npos) {
      return true;
    }
    // After a trailing dot start equals the size. substr still accepts that and gives an empty
    // piece, so "a." is refused.
    start = dot + 1;
  }
}

// [A-Za-z0-9][-A-Za-z0-9_.]* ending in an alphanumeric, as name parts and label values are.
bool IsQualifiedPart(std::string_view v) {
  if (v.empty() || !Alnum(v.front()) || !Alnum(v.back())) {
    return false;
  }
  for (char c : v) {
    if (!Alnum(c) && c != '-' && c != '_' && c != '.') {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> CheckDNS1123Label(std::string_view value) {
  std::vector<std::string> errs;
  // No early return here: 64 capital letters give both messages, while an empty value gives only
  // the second.
  if (value.size() > 63) {
    errs.emplace_back("must be no more than 63 characters");
  }
  if (!IsLabel(value)) {
    errs.emplace_back(kLabelMessage);
  }
  return errs;
}

std::vector<std::string> CheckDNS1123Subdomain(std::string_view value) {
  std::vector<std::string> errs;
  if (value.size() > 253) {
    errs.emplace_back("must be no more than 253 characters");
  }
  if (!IsSubdomain(value)) {
    errs.emplace_back(kSubdomainMessage);
  }
  return errs;
}

// An empty value passes, and "a/b%c" yields two messages, the one for the slash first.
std::vector<std::string> CheckPathSegmentName(std::string_view value) {
  if (value == "." || value == "..") {
    return {"may not be '" + std::string(value) + "'"};
  }
  std::vector<std::string> errs;
  for (std::string_view bad : {"/", "%"}) {
    if (value.find(bad) != std::string_view::npos) {
      errs.push_back("may not contain '" + std::string(bad) + "'");
    }
  }
  return errs;
}

std::vector<std::string> CheckQualifiedName(std::string_view value) {
  std::vector<std::string> errs;
  std::string_view name = value;
  const std::size_t slash = value.find('/');
  if (slash != std::string_view::npos) {
    // With two slashes there is no telling prefix from name, so this is the sole message and the
    // parts are not checked.
    if (value.find('/', slash + 1) != std::string_view::npos) {
      errs.push_back(
          "a qualified name must consist of alphanumeric characters, '-', '_' or '.', and must start "
          "and end with an alphanumeric character (e.g. 'MyName',  or 'my.name',  or '123-abc', regex "
          "used for validation is '" +
          std::string(kQualifiedPattern) +
          "') with an optional DNS subdomain prefix and '/' (e.g. 'example.com/MyName')");
      return errs;
    }
    // For "example.com/MyName" the slash is at 11, so the prefix is the first 11 characters and
    // the name starts at 12.
    const std::string_view prefix = value.substr(0, slash);
    name = value.substr(slash + 1);
    if (prefix.empty()) {
      errs.emplace_back("prefix part must be non-empty");
    } else {
      for (const auto& e : CheckDNS1123Subdomain(prefix)) {
        errs.push_back("prefix part " + e);
      }
    }
  }
  if (name.empty()) {
    errs.emplace_back("name part must be non-empty");
  } else if (name.size() > 63) {
    errs.emplace_back("name part must be no more than 63 bytes");
  }
  // An empty name has already been reported above, so it is kept from getting a second message for
  // its shape.
  if (!name.empty() && !IsQualifiedPart(name)) {
    errs.push_back(
        "name part must consist of alphanumeric characters, '-', '_' or '.', and must start and end "
        "with an alphanumeric character (e.g. 'MyName',  or 'my.name',  or '123-abc', regex used for "
        "validation is '" +
        std::string(kQualifiedPattern) + "')");
  }
  return errs;
}

std::vector<std::string> CheckLabelValue(std::string_view value) {
  std::vector<std::string> errs;
  if (value.size() > 63) {
    errs.emplace_back("must be no more than 63 bytes");
  }
  // IsQualifiedPart refuses an empty string, but an empty label value is valid, hence the extra
  // test.
  if (!value.empty() && !IsQualifiedPart(value)) {
    errs.emplace_back(kLabelValueMessage);
  }
  return errs;
}

}  // namespace tessary::testcluster
