#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessary::testcluster {

// The API's name checks. Each returns the problems in the API's own words, in
// its order; an empty list means the value is valid.

// Namespaces: at most 63 characters of [a-z0-9-], alphanumeric at both ends.
std::vector<std::string> CheckDNS1123Label(std::string_view value);
// ServiceAccounts and most objects: dot-separated labels, at most 253 characters.
std::vector<std::string> CheckDNS1123Subdomain(std::string_view value);
// RBAC objects: anything but ".", "..", and names containing "/" or "%".
std::vector<std::string> CheckPathSegmentName(std::string_view value);
// Label and annotation keys: an optional DNS subdomain prefix and "/", then a name part.
std::vector<std::string> CheckQualifiedName(std::string_view value);
// Label values: empty, or at most 63 characters of [A-Za-z0-9-_.], alphanumeric at both ends.
std::vector<std::string> CheckLabelValue(std::string_view value);

}  // namespace tessary::testcluster
