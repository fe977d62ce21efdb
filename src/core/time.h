#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/expected.h"

namespace tessary {

// An instant with nanosecond precision, as the API server, the records and
// the screens all handle it. The default value Time{} is the unset instant
// ("zero").
using Time = std::chrono::sys_time<std::chrono::nanoseconds>;

[[nodiscard]] inline bool IsZero(Time t) { return t == Time{}; }

// The one range of every time read or written: 1678-01-01T00:00:00Z up to,
// not including, 2262-01-01T00:00:00Z. Whole years inside what a signed
// 64-bit count of nanoseconds since 1970 can hold, so no instant in it wraps
// and one outside it is refused rather than misread. In seconds since 1970.
inline constexpr std::int64_t kEarliestUnixSeconds = -9214560000;
inline constexpr std::int64_t kEndUnixSeconds = 9214646400;
inline constexpr std::string_view kTimeRangeText = "the years 1678 to 2261";

[[nodiscard]] constexpr bool UnixSecondsInRange(std::int64_t seconds) {
  return seconds >= kEarliestUnixSeconds && seconds < kEndUnixSeconds;
}

// The text stored for the unset instant, the conventional zero time of
// Kubernetes tooling, so that stored documents never confuse it with a real instant.
inline constexpr std::string_view kZeroTimeText = "0001-01-01T00:00:00Z";

// Reads RFC 3339 as the API server writes and Go's time.Parse reads it: a
// date, "T", a time, an optional fraction of any length (digits past
// nanoseconds are dropped), and "Z" or a numeric offset ("t" and "z" are
// taken too). Seconds run 00 to 59: a leap second "60" is refused, as Go
// refuses it, so no text reads as an instant the server could not have
// meant. Instants outside the time range are errors.
[[nodiscard]] Expected<Time> ParseRFC3339(std::string_view text);

// As ParseRFC3339, but kZeroTimeText, at any offset, reads as the unset
// instant, the way stored documents write it.
[[nodiscard]] Expected<Time> ParseRFC3339OrZero(std::string_view text);

// RFC 3339 in UTC with "Z": fractional seconds only when non-zero, at most nine
// digits, trailing zeros dropped (2025-03-01T09:30:00Z, 2025-03-01T09:30:00.5Z).
// The unset instant gives kZeroTimeText.
[[nodiscard]] std::string FormatRFC3339(Time t);

// As FormatRFC3339 but always whole seconds (the fraction is truncated), the
// form the API server writes.
[[nodiscard]] std::string FormatRFC3339Seconds(Time t);

}  // namespace tessary
