#pragma once

#include <chrono>
#include <string>

namespace tessary::displaytime {

// An instant as the records hold it.
using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

// The instant in the process's local time zone as "2025-03-02T17:30:00+08:00":
// whole seconds (fractions dropped, never rounded up) and always a numeric
// offset, "+00:00" for UTC rather than "Z".
[[nodiscard]] std::string Format(Instant instant);

}  // namespace tessary::displaytime
