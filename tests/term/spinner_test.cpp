/*
 * Checks the spinner's tick protocol: Tick gives a command, running it yields a message, and
 * Update with that message turns the frame and returns the next command. A tick that is stale or
 * belongs to another spinner leaves the frame alone and returns an empty command, which ends that
 * chain.
 */
#include "term/spinner.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary::term {
namespace {

// The tick a spinner's Tick command would deliver, without waiting for it.
SpinnerTick TickOf(const Cmd& cmd) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  const Msg msg = cmd(ctx);
  const auto* tick = std::any_cast<SpinnerTick>(&msg);
  if (tick == nullptr) {
    ADD_FAILURE() << "not a spinner tick";
    return {};
  }
  return *tick;
}

TEST(SpinnerTest, TurnsOnlyOnItsCurrentTick) {
  Spinner spinner;
  EXPECT_EQ(spinner.Frame(), "⠋");
  const SpinnerTick first = TickOf(spinner.Tick());
  // Both ticks are made before any update, so accepting the first one is what makes this one
  // stale.
  const SpinnerTick duplicate = TickOf(spinner.Tick());  // a second chain started at once

  const Cmd next = spinner.Update(first);
  ASSERT_TRUE(next);
  EXPECT_EQ(spinner.Frame(), "⠙");

  EXPECT_FALSE(spinner.Update(duplicate)) << "a stale chain is dropped";
  EXPECT_EQ(spinner.Frame(), "⠙");

  Spinner other;
  EXPECT_FALSE(spinner.Update(TickOf(other.Tick()))) << "another spinner's tick";
  EXPECT_FALSE(spinner.Update(std::string("not a tick")));
  EXPECT_EQ(spinner.Frame(), "⠙");

  EXPECT_TRUE(spinner.Update(TickOf(next)));
  EXPECT_EQ(spinner.Frame(), "⠹");
}

TEST(SpinnerTest, CyclesThroughTenFrames) {
  Spinner spinner;
  std::string seen;
  Cmd tick = spinner.Tick();
  // Eleven rounds show the ten frames and then the first again, each driven by the command from
  // the previous update.
  for (int i = 0; i < 11; ++i) {
    seen += spinner.Frame();
    tick = spinner.Update(TickOf(tick));
  }
  EXPECT_EQ(seen, "⠋⠙⠹⠸⠼⠴⠦⠧⠇⠏⠋");
}

TEST(SpinnerTest, CopiesShareIdentityAndTickCancelsWithTheProgram) {
  Spinner spinner;
  spinner.SetStyle(Style().Foreground("#69E7F6"));
  const Cmd tick = spinner.Tick();
  Spinner copy = spinner;
  // The tick was made by the original, so the copy accepts it only because both share one
  // identity.
  EXPECT_TRUE(copy.Update(TickOf(tick)));
  EXPECT_EQ(copy.View(), "\x1b[38;2;105;231;246m⠙\x1b[0m");

  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  cancel();
  EXPECT_FALSE(tick(ctx).has_value()) << "a cancelled tick posts nothing";
}

}  // namespace
}  // namespace tessary::term
