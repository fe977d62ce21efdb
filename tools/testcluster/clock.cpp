/*
 * Adds an atomic nanosecond offset to the system clock, and turns time points into whole seconds
 * or UTC text.
 */
#include "testcluster/clock.h"

#include <ctime>

namespace tessary::testcluster {

Clock::TimePoint Clock::Now() const {
  return std::chrono::system_clock::now() + std::chrono::nanoseconds(offset_ns_.load());
}

void Clock::Advance(std::chrono::nanoseconds by) { offset_ns_.fetch_add(by.count()); }

std::string FormatTime(Clock::TimePoint t) {
  const std::time_t secs = UnixSeconds(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::int64_t UnixSeconds(Clock::TimePoint t) {
  // Floor also rounds down before 1970: -0.5 s becomes -1, not 0.
  return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace tessary::testcluster
