#include "displaytime/displaytime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tessary::displaytime {
namespace {

// Sets TZ for one test and restores the previous value afterwards.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) {
      old_ = old;
    }
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// The UTC instant at h:m:s (plus ns nanoseconds) on the given day.
Instant At(std::chrono::sys_days day, int h, int m, int s, long long ns = 0) {
  return Instant(day) + std::chrono::hours(h) + std::chrono::minutes(m) + std::chrono::seconds(s) +
         std::chrono::nanoseconds(ns);
}

using std::chrono::sys_days;
using std::chrono::year;

TEST(Format, LocalTimeWithNumericOffset) {
  const sys_days mar2 = year(2025) / 3 / 2;
  const sys_days mar9 = year(2025) / 3 / 9;
  const sys_days jan15 = year(2025) / 1 / 15;
  struct Case {
    const char* zone;
    Instant instant;
    const char* want;
  };
  const Case cases[] = {
      {"UTC", At(mar2, 9, 30, 0), "2025-03-02T09:30:00+00:00"},
      {"Asia/Shanghai", At(mar2, 9, 30, 0), "2025-03-02T17:30:00+08:00"},
      {"Asia/Shanghai", At(mar2, 20, 0, 0), "2025-03-03T04:00:00+08:00"},
      // The last second before the spring-forward gap and the first after it.
      {"America/New_York", At(mar9, 6, 59, 59), "2025-03-09T01:59:59-05:00"},
      {"America/New_York", At(mar9, 7, 0, 0), "2025-03-09T03:00:00-04:00"},
      {"Asia/Kolkata", At(mar2, 9, 30, 0), "2025-03-02T15:00:00+05:30"},
      // A negative offset with minutes: the sign covers both parts.
      {"America/St_Johns", At(jan15, 12, 0, 0), "2025-01-15T08:30:00-03:30"},
  };
  for (const Case& c : cases) {
    ScopedZone zone(c.zone);
    EXPECT_EQ(Format(c.instant), c.want) << c.zone;
  }
}

TEST(Format, DropsFractionsWithoutRoundingUp) {
  ScopedZone zone("UTC");
  const sys_days mar2 = year(2025) / 3 / 2;
  EXPECT_EQ(Format(At(mar2, 9, 30, 0, 999'999'999)), "2025-03-02T09:30:00+00:00");
  // Before 1970 the count is negative; the second must still be the earlier one.
  const sys_days dec31 = year(1969) / 12 / 31;
  EXPECT_EQ(Format(At(dec31, 23, 59, 59, 500'000'000)), "1969-12-31T23:59:59+00:00");
}

TEST(Format, ZeroInstantIsTheEpoch) {
  ScopedZone zone("Asia/Shanghai");
  EXPECT_EQ(Format(Instant{}), "1970-01-01T08:00:00+08:00");
}

}  // namespace
}  // namespace tessary::displaytime
