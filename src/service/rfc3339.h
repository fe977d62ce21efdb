#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/expected.h"

namespace tessary::service {

// An instant with nanosecond precision. The default value Time{} is the unset
// instant ("zero"); it covers the years 1678 to 2261.
using Time = std::chrono::sys_time<std::chrono::nanoseconds>;

[[nodiscard]] inline bool IsZero(Time t) { return t == Time{}; }

// The text stored for the unset instant, the conventional zero time of
// Kubernetes tooling, so that stored documents never confuse it with a real instant.
inline constexpr std::string_view kZeroTimeText = "0001-01-01T00:00:00Z";

// RFC 3339 in UTC with "Z": fractional seconds only when non-zero, at most nine
// digits, trailing zeros dropped (2025-03-01T09:30:00Z, 2025-03-01T09:30:00.5Z).
// The unset instant gives kZeroTimeText.
[[nodiscard]] std::string FormatRFC3339(Time t);

// As FormatRFC3339 but always whole seconds (the fraction is truncated).
[[nodiscard]] std::string FormatRFC3339Seconds(Time t);

// Reads RFC 3339 with an optional fraction and "Z" or a numeric offset
// (2025-03-01T10:30:00.25+01:00). kZeroTimeText, at any offset, reads as the
// unset instant; other instants outside the representable range are errors.
[[nodiscard]] Expected<Time> ParseRFC3339(std::string_view text);

}  // namespace tessary::service
