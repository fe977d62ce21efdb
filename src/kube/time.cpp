/*
 * Converts between timestamp text and system clock instants. ParseTime checks the fixed
 * 19-character date and time by position, then moves a cursor over the optional fraction and the
 * required zone, and only then builds the instant in UTC. Any failed check yields nullopt, not a
 * partial result. FormatTime goes the other way and drops the fraction, so a parsed time that has
 * one does not survive a round trip.
 */
#include "kube/time.h"

#include <cstdio>

namespace tessary::kube {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

// Reads exactly `width` decimal digits at `pos`.
bool Digits(std::string_view text, size_t pos, size_t width, int* out) {
  if (pos + width > text.size()) {
    return false;
  }
  int value = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
    value = value * 10 + (text[i] - '0');
  }
  *out = value;
  return true;
}

}  // namespace

std::optional<Time> ParseTime(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The size test comes before the first direct index, so text[4] to text[16] are in bounds.
  if (!Digits(text, 0, 4, &year) || text.size() < 19 || text[4] != '-' || !Digits(text, 5, 2, &month) ||
      text[7] != '-' || !Digits(text, 8, 2, &day) || (text[10] != 'T' && text[10] != 't') ||
      !Digits(text, 11, 2, &hour) || text[13] != ':' || !Digits(text, 14, 2, &minute) || text[16] != ':' ||
      !Digits(text, 17, 2, &second)) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year{year},
                                         std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  // Second 60 passes as a leap second and rolls over: 23:59:60 becomes 00:00:00 of the next day.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  size_t pos = 19;
  std::chrono::nanoseconds fraction{0};
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    long long nanos = 0;
    int count = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // A tenth digit is refused, not rounded away.
      if (count == 9) {
        return std::nullopt;
      }
      nanos = nanos * 10 + (text[pos] - '0');
      ++count;
      ++pos;
    }
    if (count == 0) {
      return std::nullopt;
    }
    // Scales to nanoseconds by place: ".5" reads as 5 with count 1, and eight multiplications make
    // 500000000.
    for (int i = count; i < 9; ++i) {
      nanos *= 10;
    }
    fraction = std::chrono::nanoseconds(nanos);
  }
  std::chrono::minutes offset{0};
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int oh = 0, om = 0;
    if (!Digits(text, pos + 1, 2, &oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !Digits(text, pos + 4, 2, &om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    // The sign covers hours and minutes together, so -05:30 is -330 minutes; subtracted below,
    // 12:00-05:30 becomes 17:30 UTC.
    offset = std::chrono::hours(oh) + std::chrono::minutes(om);
    if (text[pos] == '-') {
      offset = -offset;
    }
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) {
    return std::nullopt;
  }
  // Whole seconds first: any four-digit year fits them, while the
  // nanosecond instants of Time cover only the years 1678 to 2261, and a
  // server's text outside them must not overflow into some other instant.
  const auto utc = sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
                   std::chrono::seconds(second) - offset;
  constexpr auto kLimit = std::chrono::duration_cast<std::chrono::seconds>(Time::duration::max());
  // The upper bound is exclusive because the fraction, up to 999999999 ns, is added after this
  // check and could push the limit's own second past the maximum.
  if (utc.time_since_epoch() >= kLimit || utc.time_since_epoch() < -kLimit) {
    return std::nullopt;
  }
  return std::chrono::time_point_cast<Time::duration>(utc) + fraction;
}

std::string FormatTime(Time time) {
  // Floor, unlike truncation, rounds down before 1970 too: half a second before the epoch gives
  // 1969-12-31T23:59:59Z, and the clock part stays non-negative.
  const auto secs = std::chrono::floor<std::chrono::seconds>(time);
  const auto day_start = std::chrono::floor<days>(secs);
  const std::chrono::year_month_day date(day_start);
  const std::chrono::hh_mm_ss clock(secs - day_start);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return buf;
}

}  // namespace tessary::kube
