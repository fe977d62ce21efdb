/*
 * Covers two layers of duration parsing. ParseDurationSyntax turns a signed run of number-and-unit
 * terms into nanoseconds, or into nothing when the text is malformed or overflows. ParseDuration
 * accepts less: whole seconds, ten minutes or more, with one fixed message for the refusals
 * tested.
 */
#include "service/records/duration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "service/records/duration.h"

namespace tessary::service {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(DurationSyntaxTest, Parses) {
  struct Case {
    std::string text;
    nanoseconds want;
  };
  // Terms add up and a unit may repeat, so 1h1h is two hours. Both Unicode spellings of the micro
  // sign are read. The long run of threes comes to just under 1200000000000 ns, so plain
  // truncation would miss the expected value by one.
  const Case cases[] = {
      {"0", nanoseconds{0}},
      {"-0", nanoseconds{0}},
      {"+0", nanoseconds{0}},
      {"0s", nanoseconds{0}},
      {"24h", hours{24}},
      {"1h30m", minutes{90}},
      {"1.5h", minutes{90}},
      {"90m", minutes{90}},
      {"600s", seconds{600}},
      {"10m500ms", minutes{10} + milliseconds{500}},
      {"-24h", -hours{24}},
      {"+5s", seconds{5}},
      {".5s", milliseconds{500}},
      {"5.s", seconds{5}},
      {"1h1h", hours{2}},
      {"3ns", nanoseconds{3}},
      {"3us", microseconds{3}},
      {"3\u00b5s", microseconds{3}},
      {"3\u03bcs", microseconds{3}},
      {"3ms", milliseconds{3}},
      {"0.000000001s", nanoseconds{1}},
      {"0.3333333333333333333h", nanoseconds{1200000000000}},
      // The limits of a signed 64-bit count of nanoseconds.
      {"9223372036854775807ns", nanoseconds{INT64_MAX}},
      {"-9223372036854775808ns", nanoseconds{INT64_MIN}},
      {"2562047h", hours{2562047}},
  };
  for (const auto& c : cases) {
    const auto got = ParseDurationSyntax(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(got->count(), c.want.count()) << c.text;
  }
}

TEST(DurationSyntaxTest, Refuses) {
  // Only zero may go without a unit, and a sign may stand only at the front. In
  // "9223372036854775807ns1ns" each term fits on its own and the sum overflows, so the range has
  // to be checked after each addition too.
  for (const char* text :
       {"", "+", "-", "10", "1d", "h", ".s", "1.h.", "1hm", "1 h", " 1h", "1h ", "1H", "1e3s", "0x10s",
        "--1s", "1h-30m", "9223372036854775808ns", "2562048h", "-9223372036854775809ns",
        "99999999999999999999s", "9223372036854775807ns1ns", "2562047h2562047h",
        // Two halves of 2^64 must not wrap around to zero.
        "9223372036854775808ns9223372036854775808ns"}) {
    EXPECT_FALSE(ParseDurationSyntax(text).has_value()) << text;
  }
}

TEST(ParseDurationTest, WholeSecondsOfAtLeastTenMinutes) {
  struct Case {
    std::string text;
    std::optional<seconds> want;
  };
  // Some refused texts are valid syntax: 10m500ms is long enough but not whole seconds, and
  // 599.999999999s is one nanosecond short of the minimum.
  const Case cases[] = {
      {"10m", minutes{10}},
      {"600s", seconds{600}},
      {"24h", hours{24}},
      {"1.5h", minutes{90}},
      {"90m", minutes{90}},
      {"10m0.0s", minutes{10}},
      {"8760h", hours{8760}},
      {"9m", std::nullopt},
      {"9m59s", std::nullopt},
      {"599.999999999s", std::nullopt},
      {"10m500ms", std::nullopt},
      {"10m0.5s", std::nullopt},
      {"-24h", std::nullopt},
      {"0", std::nullopt},
      {"10", std::nullopt},
      {"1d", std::nullopt},
      {"h", std::nullopt},
      {"", std::nullopt},
      // No upper bound of its own, only the syntax's overflow.
      {"300000h", hours{300000}},
      {"2562048h", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = ParseDuration(c.text);
    if (c.want) {
      ASSERT_TRUE(got) << c.text << ": " << got.error().Message();
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      // Bad syntax such as "1d" and a value out of bounds such as "9m" give the same message.
      EXPECT_EQ(got.error().Message(),
                "duration must be a whole number of seconds, at least 10m (for example 24h)")
          << c.text;
    }
  }
}

}  // namespace
}  // namespace tessary::service
