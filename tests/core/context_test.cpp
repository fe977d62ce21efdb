/*
 * Checks that a cancelled or expired context ends a running Sleep early and reports why through
 * its Error.
 */
#include "core/context.h"

#include <gtest/gtest.h>

#include <thread>

namespace tessary {
namespace {

using namespace std::chrono_literals;

TEST(ContextTest, CancelReachesChildrenAndWakesSleep) {
  auto [parent, cancel] = Context::WithCancel(Context::Background());
  auto [child, cancel_child] = Context::WithTimeout(parent, 1h);
  EXPECT_FALSE(child.Done());
  // Cancels from a second thread while the child sleeps; the lambda holds cancel by reference, so
  // the thread must be joined before this scope ends.
  std::thread canceller([&cancel] {
    std::this_thread::sleep_for(20ms);
    cancel();
  });
  const auto start = Context::Clock::now();
  const Error err = child.Sleep(10s);
  canceller.join();
  EXPECT_LT(Context::Clock::now() - start, 2s);
  EXPECT_TRUE(IsCanceled(err));
  EXPECT_EQ(err.Message(), "context canceled");
  EXPECT_FALSE(Context::Background().Done());
  cancel_child();
}

TEST(ContextTest, DeadlineExceeded) {
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), 5ms);
  // IsCanceled accepts an expired deadline too; the message and kDeadlineExceeded tell it apart
  // from an explicit cancel.
  EXPECT_TRUE(IsCanceled(ctx.Sleep(1s)));
  EXPECT_EQ(ctx.Err().Message(), "context deadline exceeded");
  EXPECT_TRUE(ctx.Err().Is(ErrorKind::kDeadlineExceeded));
  EXPECT_TRUE(ctx.Deadline().has_value());
  cancel();
}

}  // namespace
}  // namespace tessary
