#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace tessary::testcluster {

// The server's notion of now: the system clock plus an offset that tests move
// forward to expire tokens or finish deletions without waiting.
class Clock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  // Safe to call from any thread.
  TimePoint Now() const;
  // Moves every later Now() forward by `by`.
  void Advance(std::chrono::nanoseconds by);

 private:
  std::atomic<std::int64_t> offset_ns_{0};
};

// RFC 3339 in UTC with whole seconds and "Z", as the API writes timestamps.
std::string FormatTime(Clock::TimePoint t);

// Whole seconds since 1970.
std::int64_t UnixSeconds(Clock::TimePoint t);

}  // namespace tessary::testcluster
