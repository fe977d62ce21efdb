/*
 * Checks that pauses double per attempt, counted from zero, up to a cap, with and without a random
 * part.
 */
#include "core/backoff.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

using std::chrono::milliseconds;

TEST(BackoffTest, PausesDoubleUpToTheCapWithABoundedRandomPart) {
  const Backoff backoff{milliseconds(10), milliseconds(80), 2};
  const struct {
    int attempt;
    milliseconds least;
  } cases[] = {{0, milliseconds(10)}, {1, milliseconds(20)}, {3, milliseconds(80)}, {40, milliseconds(80)}};
  for (const auto& c : cases) {
    // The extra is random, so each attempt is drawn 50 times; at the cap, 80 to 120 ms passes.
    for (int i = 0; i < 50; ++i) {
      const auto pause = backoff.Pause(c.attempt);
      EXPECT_GE(pause, c.least) << "attempt " << c.attempt;
      EXPECT_LE(pause, c.least + c.least / 2) << "attempt " << c.attempt;
    }
  }
}

TEST(BackoffTest, NoSpreadGivesExactPauses) {
  const Backoff backoff{milliseconds(100), milliseconds(2000), 0};
  EXPECT_EQ(backoff.Pause(0), milliseconds(100));
  // 100 ms doubled four times; a fifth doubling would give 3200, so the 2000 cap applies.
  EXPECT_EQ(backoff.Pause(4), milliseconds(1600));
  EXPECT_EQ(backoff.Pause(5), milliseconds(2000));
}

}  // namespace
}  // namespace tessary
