/*
 * Tests a name against the DNS-1123 label rules by hand, without a regex engine, and gathers the
 * problems into one error.
 */
#include "service/records/validate_name.h"

#include "core/format.h"

namespace tessary::service {

namespace {

constexpr size_t kMaxLabelLength = 63;

bool IsLabelChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool MatchesLabelPattern(std::string_view name) {
  // Emptiness is tested first because front() and back() need at least one character.
  if (name.empty() || !IsLabelChar(name.front()) || !IsLabelChar(name.back())) {
    return false;
  }
  for (const char c : name) {
    if (!IsLabelChar(c) && c != '-') {
      return false;
    }
  }
  return true;
}

}  // namespace

Error ValidateName(std::string_view name) {
  std::string problems;
  if (name.size() > kMaxLabelLength) {
    problems = "must be no more than 63 characters";
  }
  // Runs even when the length check failed: 64 characters with an uppercase letter report both
  // problems, while 63 valid ones report none.
  if (!MatchesLabelPattern(name)) {
    if (!problems.empty()) {
      problems += "; ";
    }
    problems +=
        "a lowercase RFC 1123 label must consist of lower case alphanumeric characters or '-', and must "
        "start "
        "and end with an alphanumeric character (e.g. 'my-name',  or '123-abc', regex used for validation is "
        "'[a-z0-9]([-a-z0-9]*[a-z0-9])?')";
  }
  if (problems.empty()) {
    return {};
  }
  return Errorf("%q must be a DNS-1123 label (lowercase letters, digits or hyphens, max 63): %s", name,
                problems);
}

}  // namespace tessary::service
