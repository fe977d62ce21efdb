#include "core/time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/format.h"

namespace tessary {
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
  EXPECT_EQ(FormatRFC3339Seconds(kMarch1 + nanoseconds{999999999}), "2025-03-01T09:30:00Z");
}

TEST(RFC3339Test, ParsesAnyOffset) {
  struct Case {
    std::string text;
    Time want;
  };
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
  };
  for (const auto& c : cases) {
    auto got = ParseRFC3339(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().Message();
    EXPECT_EQ(got->time_since_epoch().count(), c.want.time_since_epoch().count()) << c.text;
  }
}

TEST(RFC3339Test, RefusesMalformedAndOutOfRange) {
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
                           "3000-01-01T00:00:00Z",
                           "2025-03-01T09:30:00Z ",
                           "2025-03-01T09:30:00.5.5Z",
                           "+2025-03-01T09:30:00Z"}) {
    EXPECT_FALSE(ParseRFC3339(text)) << text;
    EXPECT_FALSE(ParseRFC3339OrZero(text)) << text;
  }
}

// Stored documents write the unset instant as the zero time; only the reader
// for them takes it, and only exactly that instant.
TEST(RFC3339Test, ZeroTimeTextReadsAsUnsetOnlyWhereStoredFormsAreRead) {
  for (const char* text :
       {"0001-01-01T00:00:00Z", "0001-01-01T01:00:00+01:00", "0000-12-31T23:00:00-01:00"}) {
    auto got = ParseRFC3339OrZero(text);
    ASSERT_TRUE(got) << text << ": " << got.error().Message();
    EXPECT_TRUE(IsZero(*got)) << text;
    auto strict = ParseRFC3339(text);
    ASSERT_FALSE(strict) << text;
    EXPECT_EQ(strict.error().Message(), Sprintf("time %q is out of range (the years 1678 to 2261)", text));
  }
  EXPECT_FALSE(ParseRFC3339OrZero("0001-01-01T00:00:00.5Z"));
  EXPECT_FALSE(ParseRFC3339OrZero("0001-01-01T00:00:01Z"));
  EXPECT_EQ(FormatRFC3339Seconds(Time{}), kZeroTimeText);
}

// The API client and the records once read RFC 3339 with two parsers that
// disagreed; these are the texts they disagreed on and the one answer now.
// Go's time.Parse, which the API server writes for, refuses a leap second and
// reads any number of fraction digits, keeping nanoseconds.
TEST(RFC3339Test, CasesTheOldParsersDisagreedOn) {
  struct Case {
    std::string text;
    std::optional<Time> want;
  };
  const Case cases[] = {
      {"2025-03-01T09:29:60Z", std::nullopt},  // leap second: the client took it as 09:30:00
      {"2016-12-31T23:59:60Z", std::nullopt},  // a real leap second is refused all the same
      {"2025-03-01T10:29:60+01:00", std::nullopt},
      {"2025-03-01T09:30:00.1234567890Z",
       kMarch1 + nanoseconds{123456789}},  // ten digits: the client refused
      {"2025-03-01T09:30:00.000000000123Z", kMarch1},
      {"2025-03-01T09:30:00.9999999999Z", kMarch1 + nanoseconds{999999999}},  // truncated, never rounded up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = ParseRFC3339(c.text);
    ASSERT_EQ(static_cast<bool>(got), c.want.has_value());
    if (c.want) {
      EXPECT_EQ(*got, *c.want);
    } else {
      EXPECT_EQ(got.error().Message(), Sprintf("invalid RFC 3339 time %q", c.text));
    }
  }
}

// Whole instants before 1970 and around leap days read and format back the
// same; the API server writes whole seconds.
TEST(RFC3339Test, WholeSecondsRoundTrip) {
  for (const char* text : {"2024-02-29T00:00:00Z", "1999-12-31T23:59:59Z", "1678-01-01T00:00:00Z",
                           "2261-12-31T23:59:59Z", "1969-07-20T20:17:40Z"}) {
    auto got = ParseRFC3339(text);
    ASSERT_TRUE(got) << text;
    EXPECT_EQ(FormatRFC3339Seconds(*got), text);
    EXPECT_EQ(FormatRFC3339Seconds(*got + nanoseconds{999999999}), text);
  }
}

// One range for every time read or written: the years 1678 to 2261, which
// nanoseconds since 1970 hold without wrapping, the same rule the API client
// applies to the times it decodes.
TEST(RFC3339Test, RangeIsTheYears1678To2261) {
  for (const char* text :
       {"1678-01-01T00:00:00Z", "2261-12-31T23:59:59.999999999Z", "2262-01-01T00:59:00+01:00"}) {
    auto got = ParseRFC3339(text);
    ASSERT_TRUE(got) << text << ": " << got.error().Message();
  }
  // 2262-04-11T23:47:16Z is the second 9223372036 that the claim decoder once let through.
  for (const char* text : {"2262-01-01T00:00:00Z", "2262-04-11T23:47:16Z", "1677-12-31T23:59:59Z"}) {
    auto got = ParseRFC3339(text);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().Message(), Sprintf("time %q is out of range (the years 1678 to 2261)", text));
  }
}

TEST(RFC3339Test, RoundTrips) {
  for (const Time t : {kMarch1, kMarch1 + nanoseconds{1}, kMarch1 + nanoseconds{100}, Time{},
                       Time{seconds{-86400}}, Time{seconds{4102444800}} + nanoseconds{999999999}}) {
    auto back = ParseRFC3339OrZero(FormatRFC3339(t));
    ASSERT_TRUE(back) << FormatRFC3339(t);
    EXPECT_EQ(*back, t) << FormatRFC3339(t);
  }
}

}  // namespace
}  // namespace tessary
