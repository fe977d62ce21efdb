#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::kube {

// An instant as the API server reports it (creation, deletion, expiry).
using Time = std::chrono::system_clock::time_point;

// Parses RFC 3339 text: a date, "T" or "t", a time with optional fractional
// seconds (up to nine digits), and "Z" or a numeric offset. Returns nothing
// for any other text.
[[nodiscard]] std::optional<Time> ParseTime(std::string_view text);

// RFC 3339 in UTC with "Z" and whole seconds, the form the API server writes.
[[nodiscard]] std::string FormatTime(Time time);

}  // namespace tessary::kube
