#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "core/expected.h"

namespace tessary::service {

// Reads duration syntax: an optional sign, then one or more decimal numbers,
// each with an optional fraction and a unit among ns, us, µs, μs, ms, s, m, h
// ("1h30m", "-1.5h", ".5s"); "0" alone needs no unit. Empty when the text does
// not parse or the value lies beyond about 292 years either way.
[[nodiscard]] std::optional<std::chrono::nanoseconds> ParseDurationSyntax(std::string_view text);

// A token lifetime in duration syntax (24h, 1h30m, 90m). Accepted only when it
// parses, is at least 10 minutes and is a whole number of seconds; every
// failure gives the same message.
[[nodiscard]] Expected<std::chrono::seconds> ParseDuration(std::string_view text);

}  // namespace tessary::service
