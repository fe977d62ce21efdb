/*
 * Tests a string against the DNS-1123 label rules and returns the complaints as text; length and
 * form are judged separately, so a long value with a bad character yields two.
 */
#include "kube/validation.h"

namespace tessary::kube {
namespace {

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::vector<std::string> IsDNS1123Label(std::string_view value) {
  std::vector<std::string> problems;
  if (value.size() > 63) {
    problems.emplace_back("must be no more than 63 characters");
  }
  // The emptiness test must come first because front() and back() need a character. "a-b" passes,
  // "a-" fails on its last character.
  bool ok = !value.empty() && IsAlnum(value.front()) && IsAlnum(value.back());
  for (const char c : value) {
    ok = ok && (IsAlnum(c) || c == '-');
  }
  if (!ok) {
    problems.emplace_back(
        "a lowercase RFC 1123 label must consist of lower case alphanumeric characters or '-', and must "
        "start and "
        "end with an alphanumeric character (e.g. 'my-name',  or '123-abc', regex used for validation is "
        "'[a-z0-9]([-a-z0-9]*[a-z0-9])?')");
  }
  return problems;
}

}  // namespace tessary::kube
