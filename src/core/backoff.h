#pragma once

#include <chrono>

namespace tessary {

// Growing pauses between retries: base doubling per attempt up to cap, plus a
// random part (up to pause / spread_divisor) so that processes that failed
// together do not retry together.
struct Backoff {
  std::chrono::milliseconds base;
  std::chrono::milliseconds cap;
  int spread_divisor = 2;

  // The pause before retry number `attempt` (0 for the first retry).
  std::chrono::milliseconds Pause(int attempt) const;
};

}  // namespace tessary
