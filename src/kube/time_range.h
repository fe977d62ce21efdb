#pragma once

#include <cstdint>
#include <string_view>

namespace tessary::kube {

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

}  // namespace tessary::kube
