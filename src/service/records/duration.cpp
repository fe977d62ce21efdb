/*
 * Parses duration text into nanoseconds and, for token lifetimes, narrows the result to whole
 * seconds of at least ten minutes. ParseDurationSyntax reads number and unit pairs from the front
 * of the text and adds them up as an unsigned magnitude, applying the sign last. Each step checks
 * for overflow before it can wrap, and ParseDuration adds the lifetime rules on top.
 */
#include "service/records/duration.h"

#include <cstdint>

#include "core/format.h"

namespace tessary::service {

namespace {

constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;  // magnitude of the most negative value

struct Unit {
  std::string_view name;
  std::uint64_t nanoseconds;
};

// Both spellings of micro: U+00B5 MICRO SIGN and U+03BC GREEK SMALL LETTER MU.
constexpr Unit kUnits[] = {
    {"ns", 1},
    {"us", 1000},
    {"\u00b5s", 1000},
    {"\u03bcs", 1000},
    {"ms", 1000000},
    {"s", 1000000000},
    {"m", 60 * std::uint64_t{1000000000}},
    {"h", 3600 * std::uint64_t{1000000000}},
};

// Compares the whole name, case included, so "m" and "ms" cannot be confused whatever the table
// order. An empty name, as in "5", matches nothing.
std::optional<std::uint64_t> UnitNanoseconds(std::string_view name) {
  for (const Unit& unit : kUnits) {
    if (unit.name == name) {
      return unit.nanoseconds;
    }
  }
  return std::nullopt;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::chrono::nanoseconds> ParseDurationSyntax(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s == "0") {
    return std::chrono::nanoseconds{0};
  }
  if (s.empty()) {
    return std::nullopt;
  }
  std::uint64_t total = 0;
  while (!s.empty()) {
    if (s.front() != '.' && !IsDigit(s.front())) {
      return std::nullopt;
    }
    // Whole part; more digits than fit is an overflow, not a precision loss.
    std::uint64_t whole = 0;
    size_t i = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      // Up to this bound, multiplying by ten and adding a digit stays within 64 bits, so the check
      // after it sees the true value.
      if (whole > kLimit / 10) {
        return std::nullopt;
      }
      whole = whole * 10 + static_cast<std::uint64_t>(s[i] - '0');
      if (whole > kLimit) {
        return std::nullopt;
      }
    }
    const bool hasWhole = i > 0;
    s.remove_prefix(i);
    // Fraction; digits beyond what fits stop adding precision.
    std::uint64_t fraction = 0;
    // Ten to the number of fraction digits kept: ".25" gives fraction 25 and scale 100.
    double scale = 1;
    bool hasFraction = false;
    if (!s.empty() && s.front() == '.') {
      s.remove_prefix(1);
      bool saturated = false;
      for (i = 0; i < s.size() && IsDigit(s[i]); ++i) {
        // Surplus digits are still stepped over, because the unit is expected right after them.
        if (saturated) {
          continue;
        }
        if (fraction > (kLimit - 1) / 10) {
          saturated = true;
          continue;
        }
        const std::uint64_t next = fraction * 10 + static_cast<std::uint64_t>(s[i] - '0');
        if (next > kLimit) {
          saturated = true;
          continue;
        }
        fraction = next;
        scale *= 10;
      }
      hasFraction = i > 0;
      s.remove_prefix(i);
    }
    // Refuses a lone "." with no digit on either side.
    if (!hasWhole && !hasFraction) {
      return std::nullopt;
    }
    // The unit runs up to the next number.
    i = 0;
    // A sign does not end the unit, so in "1h-30m" the unit reads as "h-" and is refused.
    while (i < s.size() && s[i] != '.' && !IsDigit(s[i])) {
      ++i;
    }
    const auto unit = UnitNanoseconds(s.substr(0, i));
    if (!unit) {
      return std::nullopt;
    }
    s.remove_prefix(i);
    // Dividing the limit avoids the overflow that multiplying first could cause.
    if (whole > kLimit / *unit) {
      return std::nullopt;
    }
    std::uint64_t value = whole * *unit;
    // "1.5h" has whole 1, fraction 5 and scale 10: 3.6e12 plus 5 times 3.6e11 gives 5.4e12 ns, or
    // 90 minutes. The cast drops anything below one nanosecond.
    if (fraction > 0) {
      // A double is exact enough here: the fraction of an hour is below 3.6e12 ns.
      value +=
          static_cast<std::uint64_t>(static_cast<double>(fraction) * (static_cast<double>(*unit) / scale));
      if (value > kLimit) {
        return std::nullopt;
      }
    }
    // Since total never exceeds kLimit, the subtraction cannot wrap, and the sum stays within the
    // limit too.
    if (value > kLimit - total) {
      return std::nullopt;
    }
    total += value;
  }
  if (negative) {
    // -2^63 is representable; its magnitude is not.
    return std::chrono::nanoseconds{total == kLimit ? INT64_MIN : -static_cast<std::int64_t>(total)};
  }
  // The positive range ends one below the negative one, so a total of exactly 2^63 is valid only
  // with a minus sign.
  if (total > kLimit - 1) {
    return std::nullopt;
  }
  return std::chrono::nanoseconds{static_cast<std::int64_t>(total)};
}

Expected<std::chrono::seconds> ParseDuration(std::string_view text) {
  constexpr std::chrono::seconds kMinimum{600};
  const auto parsed = ParseDurationSyntax(text);
  // The minimum also rules out zero and negative values. "10m0.5s" is long enough but fails the
  // remainder test.
  if (!parsed || *parsed < kMinimum || *parsed % std::chrono::seconds{1} != std::chrono::nanoseconds{0}) {
    return Error::New("duration must be a whole number of seconds, at least 10m (for example 24h)");
  }
  // Loses nothing, since a fractional second was refused above; "1h30m" returns 5400.
  return std::chrono::duration_cast<std::chrono::seconds>(*parsed);
}

}  // namespace tessary::service
