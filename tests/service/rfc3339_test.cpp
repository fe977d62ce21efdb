/*
 * Pins how instants are written as RFC 3339 text and read back, with nanosecond precision.
 * Formatting and parsing are first checked apart against fixed pairs, then chained in a round
 * trip. Both treat the default Time{} as "unset" and write it as the first instant of year 1,
 * which is the one accepted value outside the supported range of years.
 */
#include "service/rfc3339.h"

#include "core/format.h"

#include <gtest/gtest.h>

namespace tessary::service {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// 2025-03-01T09:30:00Z
constexpr Time kMarch1 = Time{seconds{1740821400}};

TEST(RFC3339Test, FormatsUTCWithShortestFraction) {
  struct Case {
    Time t;
    std::string want;
  };
  // Trailing zeros of the fraction are dropped, so 120000000 ns becomes ".12", but leading zeros
  // stay, so 1 ns needs all nine digits. Half a second before 1970 must round down to second 59 of
  // the previous day and keep a positive fraction of .5.
  const Case cases[] = {
      {kMarch1, "2025-03-01T09:30:00Z"},
      {kMarch1 + nanoseconds{500000000}, "2025-03-01T09:30:00.5Z"},
      {kMarch1 + nanoseconds{123456789}, "2025-03-01T09:30:00.123456789Z"},
      {kMarch1 + nanoseconds{1}, "2025-03-01T09:30:00.000000001Z"},
      {kMarch1 + nanoseconds{120000000}, "2025-03-01T09:30:00.12Z"},
      {Time{seconds{951782400}}, "2000-02-29T00:00:00Z"},
      {Time{seconds{1}}, "1970-01-01T00:00:01Z"},
      {Time{-nanoseconds{500000000}}, "1969-12-31T23:59:59.5Z"},
      {Time{}, "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRFC3339(c.t), c.want);
  }
  // The fraction is cut off, not rounded: 999999999 ns past the second still prints :00.
  EXPECT_EQ(FormatRFC3339Seconds(kMarch1 + nanoseconds{999999999}), "2025-03-01T09:30:00Z");
}

TEST(RFC3339Test, ParsesAnyOffset) {
  struct Case {
    std::string text;
    Time want;
  };
  // The offset is subtracted to reach UTC, which may change the date: 23:00 on 28 February at
  // -10:30 is 09:30 on 1 March.
  const Case cases[] = {
      {"2025-03-01T09:30:00Z", kMarch1},
      {"2025-03-01T09:30:00z", kMarch1},
      {"2025-03-01t09:30:00Z", kMarch1},
      {"2025-03-01T10:30:00+01:00", kMarch1},
      {"2025-03-01T17:30:00+08:00", kMarch1},
      {"2025-02-28T23:00:00-10:30", kMarch1},
      {"2025-03-01T09:30:00+00:00", kMarch1},
      {"2025-03-01T09:30:00-00:00", kMarch1},
      {"2025-03-01T09:30:00.5Z", kMarch1 + nanoseconds{500000000}},
      {"2025-03-01T09:30:00.123456789Z", kMarch1 + nanoseconds{123456789}},
      // Digits beyond nanoseconds carry no precision.
      {"2025-03-01T09:30:00.1234567899Z", kMarch1 + nanoseconds{123456789}},
      {"2000-02-29T00:00:00Z", Time{seconds{951782400}}},
      {"1969-12-31T23:59:59.5Z", Time{-nanoseconds{500000000}}},
      // The stored form of the unset instant, at any offset.
      {"0001-01-01T00:00:00Z", Time{}},
      {"0001-01-01T01:00:00+01:00", Time{}},
  };
  for (const auto& c : cases) {
    auto got = ParseRFC3339(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().Message();
    EXPECT_EQ(got->time_since_epoch().count(), c.want.time_since_epoch().count()) << c.text;
  }
}

TEST(RFC3339Test, RefusesMalformedAndOutOfRange) {
  // Besides broken syntax, this covers fields that are well formed but impossible, such as 29
  // February in 2025, hour 24, second 60 or offset minute 60. Half a second after the unset
  // instant is refused too, since only that exact instant is exempt from the range.
  for (const char* text : {"",
                           "2025-03-01",
                           "2025-03-01T09:30:00",
                           "2025-03-01 09:30:00Z",
                           "2025-03-01T09:30Z",
                           "2025-3-01T09:30:00Z",
                           "2025-03-01T09:30:00.Z",
                           "2025-03-01T09:30:00+0100",
                           "2025-03-01T09:30:00+01",
                           "2025-03-01T09:30:00Zjunk",
                           "2025-02-29T00:00:00Z",
                           "2025-13-01T00:00:00Z",
                           "2025-00-01T00:00:00Z",
                           "2025-03-01T24:00:00Z",
                           "2025-03-01T09:60:00Z",
                           "2025-03-01T09:30:60Z",
                           "2025-03-01T09:30:00+24:00",
                           "2025-03-01T09:30:00+01:60",
                           " 2025-03-01T09:30:00Z",
                           "0001-01-01T00:00:00.5Z",
                           "1000-01-01T00:00:00Z",
                           "3000-01-01T00:00:00Z"}) {
    EXPECT_FALSE(ParseRFC3339(text)) << text;
  }
}

// One range for every time read or written: the years 1678 to 2261, which
// nanoseconds since 1970 hold without wrapping, the same rule the API client
// applies to the times it decodes.
TEST(RFC3339Test, RangeIsTheYears1678To2261) {
  // The range applies to the UTC instant, not to the year as written: 00:59 on 1 January 2262 at
  // +01:00 is 23:59 on 31 December 2261, so it passes.
  for (const char* text : {"1678-01-01T00:00:00Z", "2261-12-31T23:59:59.999999999Z", "2262-01-01T00:59:00+01:00"}) {
    auto got = ParseRFC3339(text);
    ASSERT_TRUE(got) << text << ": " << got.error().Message();
  }
  // 2262-04-11T23:47:16Z is the second 9223372036 that the claim decoder once let through.
  for (const char* text : {"2262-01-01T00:00:00Z", "2262-04-11T23:47:16Z", "1677-12-31T23:59:59Z"}) {
    auto got = ParseRFC3339(text);
    ASSERT_FALSE(got) << text;
    // The message repeats the text as it was given, in quotes, so the user can find the value at
    // fault.
    EXPECT_EQ(got.error().Message(), Sprintf("time %q is out of range (the years 1678 to 2261)", text));
  }
}

TEST(RFC3339Test, RoundTrips) {
  // The values cover fractions of none, seven and nine digits, the unset instant, a day before
  // 1970 and the last nanosecond of the first second of 2100.
  for (const Time t : {kMarch1, kMarch1 + nanoseconds{1}, kMarch1 + nanoseconds{100}, Time{},
                       Time{seconds{-86400}}, Time{seconds{4102444800}} + nanoseconds{999999999}}) {
    auto back = ParseRFC3339(FormatRFC3339(t));
    ASSERT_TRUE(back) << FormatRFC3339(t);
    EXPECT_EQ(*back, t) << FormatRFC3339(t);
  }
}

}  // namespace
}  // namespace tessary::service
