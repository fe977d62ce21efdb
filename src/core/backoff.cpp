/*
 * Computes a retry pause by capped doubling, then adds a random share.
 */
#include "core/backoff.h"

#include <algorithm>
#include <random>

namespace tessary {

std::chrono::milliseconds Backoff::Pause(int attempt) const {
  auto pause = base;
  // With base 100 and cap 1000, attempt 3 gives 800 and attempt 4 gives 1600, cut to 1000.
  for (int i = 0; i < attempt && pause < cap; ++i) pause *= 2;
  pause = std::min(pause, cap);
  if (spread_divisor <= 0 || pause.count() < spread_divisor) return pause;
  thread_local std::minstd_rand random(std::random_device{}());
  // Added after the cap: 1000 with divisor 2 can become up to 1500.
  std::uniform_int_distribution<std::chrono::milliseconds::rep> spread(0, pause.count() / spread_divisor);
  return pause + std::chrono::milliseconds(spread(random));
}

}  // namespace tessary
