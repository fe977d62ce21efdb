#pragma once

#include <string>

#include "core/time.h"

namespace tessary::displaytime {

// The one time type, by the name the screens have used.
using Instant = Time;

// The instant in the process's local time zone as "2025-03-02T17:30:00+08:00":
// whole seconds (fractions dropped, never rounded up) and always a numeric
// offset, "+00:00" for UTC rather than "Z".
[[nodiscard]] std::string Format(Time instant);

}  // namespace tessary::displaytime
