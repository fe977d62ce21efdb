/*
 * Converts between instants and RFC 3339 text. The two public formatters share Format and the two
 * public parsers share Parse, each pair differing by one flag. Parse walks the text once with a
 * position that ReadDigits and Expect move forward as they match; it then checks the calendar
 * fields, shifts to UTC and checks the range before it builds a nanosecond count. Nothing is kept
 * between calls.
 */
#include "core/time.h"

#include <cstdint>

#include "core/format.h"

namespace tessary {

namespace {

using std::chrono::days;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Seconds from 1970 to 0001-01-01T00:00:00Z, the instant kZeroTimeText names.
constexpr std::int64_t kZeroTimeUnix = -62135596800;

// Pads on the left with zeros up to `width`: 7 at width 2 gives "07". A longer value is written
// whole, never cut.
void AppendDigits(std::string& out, std::int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) {
    out.append(static_cast<size_t>(width) - digits.size(), '0');
  }
  out += digits;
}

std::string Format(Time t, bool withFraction) {
  // Time{} counts as 1970-01-01, so it has to be caught before the calendar arithmetic turns it
  // into that date.
  if (IsZero(t)) {
    return std::string(kZeroTimeText);
  }
  // floor rounds towards the past, so t - day is never negative, even before 1970: one second
  // before the epoch is 23:59:59 on 1969-12-31.
  const auto day = std::chrono::floor<days>(t);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss<nanoseconds> hms{t - day};
  std::string out;
  out.reserve(30);
  AppendDigits(out, static_cast<int>(ymd.year()), 4);
  out += '-';
  AppendDigits(out, static_cast<unsigned>(ymd.month()), 2);
  out += '-';
  AppendDigits(out, static_cast<unsigned>(ymd.day()), 2);
  out += 'T';
  AppendDigits(out, hms.hours().count(), 2);
  out += ':';
  AppendDigits(out, hms.minutes().count(), 2);
  out += ':';
  AppendDigits(out, hms.seconds().count(), 2);
  std::int64_t fraction = hms.subseconds().count();
  if (withFraction && fraction != 0) {
    // Each trailing zero dropped narrows the field by one, which keeps the leading zeros right:
    // 5000000 ns becomes 5 at width 3, so ".005". The loop ends only because fraction is not zero
    // here.
    int width = 9;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --width;
    }
    out += '.';
    AppendDigits(out, fraction, width);
  }
  out += 'Z';
  return out;
}

// Reads exactly `count` decimal digits at `pos`.
bool ReadDigits(std::string_view text, size_t& pos, size_t count, int& value) {
  // On failure `pos` stays where it was, but `value` may already be overwritten. Callers ask for
  // at most 4 digits, so the int cannot overflow.
  if (pos + count > text.size()) {
    return false;
  }
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + (c - '0');
  }
  pos += count;
  return true;
}

// Steps over one character that may come in two forms; punctuation passes the same character
// twice.
bool Expect(std::string_view text, size_t& pos, char lower, char upper) {
  if (pos < text.size() && (text[pos] == lower || text[pos] == upper)) {
    ++pos;
    return true;
  }
  return false;
}

Expected<Time> Parse(std::string_view text, bool zeroIsUnset) {
  const auto invalid = [&] { return Error::New(Sprintf("invalid RFC 3339 time %q", text)); };
  size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadDigits(text, pos, 4, year) || !Expect(text, pos, '-', '-') || !ReadDigits(text, pos, 2, month) ||
      !Expect(text, pos, '-', '-') || !ReadDigits(text, pos, 2, day) || !Expect(text, pos, 't', 'T') ||
      !ReadDigits(text, pos, 2, hour) || !Expect(text, pos, ':', ':') || !ReadDigits(text, pos, 2, minute) ||
      !Expect(text, pos, ':', ':') || !ReadDigits(text, pos, 2, second)) {
    return invalid();
  }
  std::int64_t fraction = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const size_t start = pos;
    // Weight of the first fraction digit in nanoseconds: ".5" gives 5 * 100000000. After nine
    // digits the integer division brings it to 0, so further digits add nothing.
    int scale = 100000000;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      // Digits beyond nanoseconds are read but carry no precision.
      fraction += std::int64_t{text[pos] - '0'} * scale;
      scale /= 10;
    }
    // A "." needs at least one digit after it.
    if (pos == start) {
      return invalid();
    }
  }
  int offsetSeconds = 0;
  const bool utc = Expect(text, pos, 'z', 'Z');
  if (!utc && pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int offsetHours = 0, offsetMinutes = 0;
    if (!ReadDigits(text, pos, 2, offsetHours) || !Expect(text, pos, ':', ':') ||
        !ReadDigits(text, pos, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
      return invalid();
    }
    offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
  } else if (!utc) {
    return invalid();
  }
  // Text left over after the zone, even a space, makes the whole input invalid.
  if (pos != text.size()) {
    return invalid();
  }
  const std::chrono::year_month_day date{std::chrono::year{year},
                                         std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  // Must come before the sys_days conversion, which is only meaningful for a real date; ok()
  // refuses month 13 or 30 February.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) {
    return invalid();
  }
  // The offset is subtracted because the fields are local time: 17:30 at +08:00 is 09:30 UTC.
  const std::int64_t unixSeconds =
      std::int64_t{std::chrono::sys_days{date}.time_since_epoch().count()} * 86400 +
      std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second - offsetSeconds;
  // Tested before the range, since year 1 lies outside it, and after the offset is applied, so
  // "0001-01-01T08:00:00+08:00" matches too.
  if (zeroIsUnset && unixSeconds == kZeroTimeUnix && fraction == 0) {
    return Time{};
  }
  // Has to precede the conversion to nanoseconds, where a far-off year would overflow 64 bits.
  if (!UnixSecondsInRange(unixSeconds)) {
    return Error::New(Sprintf("time %q is out of range (%s)", text, kTimeRangeText));
  }
  return Time{seconds{unixSeconds} + nanoseconds{fraction}};
}

}  // namespace

std::string FormatRFC3339(Time t) { return Format(t, true); }

std::string FormatRFC3339Seconds(Time t) { return Format(t, false); }

Expected<Time> ParseRFC3339(std::string_view text) { return Parse(text, false); }

Expected<Time> ParseRFC3339OrZero(std::string_view text) { return Parse(text, true); }

}  // namespace tessary
