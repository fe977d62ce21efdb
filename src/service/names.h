#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/expected.h"

namespace tessary::service {

// Succeeds when `name` is a DNS-1123 label (at most 63 characters of
// lowercase ASCII letters, digits and "-", starting and ending with a letter
// or digit). Otherwise the error quotes the name and lists the problems in the
// Kubernetes client's wording, joined by "; ".
Error ValidateName(std::string_view name);

// A token lifetime in duration syntax (24h, 1h30m, 90m). Accepted only when it
// parses, is at least 10 minutes and is a whole number of seconds; every
// failure gives the same message.
[[nodiscard]] Expected<std::chrono::seconds> ParseDuration(std::string_view text);

// Account names typed as a list: fields separated by runs of Unicode white
// space, "," or U+FF0C. Each must pass ValidateName (the first failure is
// returned); later duplicates are dropped, first occurrences keep their order.
[[nodiscard]] Expected<std::vector<std::string>> ParseAccountNames(std::string_view text);

// The user's home directory from HOME; an error when it is unset, empty or
// not absolute.
[[nodiscard]] Expected<std::string> DefaultOutputDirectory();

// The home directory joined with "<username>.<cluster>.kubeconfig", the
// cluster name query-escaped ("cluster" when empty).
[[nodiscard]] Expected<std::string> DefaultOutputPath(std::string_view username, std::string_view cluster);

}  // namespace tessary::service
