/*
 * Checks how RunConcurrently runs a list of tasks at once and reduces their results to one Error.
 * Each task gets a context that ends with the parent's or once a task earlier in the list fails.
 * The position in the list, not the time of failure, decides which error comes back. Most tests
 * build their tasks with Step and watch them through atomics, since the tasks may run on different
 * threads.
 */
#include "core/task_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace tessary {
namespace {

using namespace std::chrono_literals;

// A task that waits `delay` (or until cancelled) and then fails with `message`
// (succeeds when empty); it notes whether its context was cancelled.
GroupTask Step(std::chrono::milliseconds delay, std::string message, std::atomic<bool>* cancelled = nullptr) {
  // The delay and message are copied into the task, but the flag is only pointed to, so it must
  // outlive the run.
  return [delay, message, cancelled](const Context& ctx) -> Error {
    if (Error err = ctx.Sleep(delay)) {
      if (cancelled != nullptr) {
        cancelled->store(true);
      }
      return err;
    }
    return message.empty() ? Error() : Error::New(message);
  };
}

TEST(TaskGroupTest, TasksRunAtTheSameTime) {
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  std::vector<GroupTask> tasks;
  for (int i = 0; i < 4; ++i) {
    tasks.push_back([&](const Context& ctx) -> Error {
      const int now = ++running;
      int seen = peak.load();
      // Raises peak to now without losing a higher value from another task: a failed exchange
      // reloads seen, and the loop stops once seen is at least now.
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      // Every task waits until all four have started (or gives up after a while).
      for (int spin = 0; spin < 500 && peak.load() < 4; ++spin) {
        (void)ctx.Sleep(2ms);
      }
      --running;
      return {};
    });
  }
  EXPECT_FALSE(RunConcurrently(Context::Background(), std::move(tasks)));
  EXPECT_EQ(peak.load(), 4);
}

// The error is the one running the tasks one after the other would give,
// whichever task fails first in time.
TEST(TaskGroupTest, FirstErrorInOrderWins) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> steps;  // delay in ms, error text
    std::string want;
  };
  // In the second case "second" fails after 1 ms, yet the answer has to wait 60 ms for "first",
  // because an earlier task can still replace it.
  const std::vector<Case> cases = {
      {"none fails", {{5, ""}, {1, ""}, {3, ""}}, ""},
      {"a later task fails sooner", {{60, "first"}, {1, "second"}, {1, ""}}, "first"},
      {"an earlier task succeeds late", {{60, ""}, {1, "second"}, {1, "third"}}, "second"},
      {"only the last fails", {{1, ""}, {1, ""}, {30, "third"}}, "third"},
  };
  for (const Case& c : cases) {
    std::vector<GroupTask> tasks;
    for (const auto& [delay, message] : c.steps) {
      tasks.push_back(Step(std::chrono::milliseconds(delay), message));
    }
    const Error err = RunConcurrently(Context::Background(), std::move(tasks));
    EXPECT_EQ(err ? err.Message() : "", c.want) << c.name;
  }
}

TEST(TaskGroupTest, AFailureCancelsOnlyTheTasksAfterIt) {
  std::atomic<bool> before{false};
  std::atomic<bool> afterFinished{false};
  // Cancelled, or never started once the failure is known.
  const GroupTask after = [&](const Context& ctx) {
    Error slept = ctx.Sleep(10s);
    // Set to true only by a full 10 s sleep, so it stays false whether the task was cancelled or
    // never started.
    afterFinished = !slept;
    return slept;
  };
  const auto start = Context::Clock::now();
  // The middle task fails at about 1 ms while the first still has some 99 ms to sleep; before
  // would turn true if that failure cut the first one short.
  const Error err =
      RunConcurrently(Context::Background(), {Step(100ms, "", &before), Step(1ms, "failed"), after});
  EXPECT_EQ(err.Message(), "failed");
  EXPECT_FALSE(before.load()) << "an earlier task decides the error and must finish";
  EXPECT_FALSE(afterFinished.load());
  EXPECT_LT(Context::Clock::now() - start, 5s);
}

TEST(TaskGroupTest, ParentCancellationAndDeadlineReachEveryTask) {
  // The deadline falls long before either 10 s sleep ends, so both flags can be set only by the
  // context reaching each task.
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), 30ms);
  std::atomic<bool> first{false};
  std::atomic<bool> second{false};
  const auto start = Context::Clock::now();
  const Error err = RunConcurrently(ctx, {Step(10s, "", &first), Step(10s, "", &second)});
  EXPECT_TRUE(err.Is(ErrorKind::kDeadlineExceeded)) << err.Message();
  EXPECT_TRUE(first.load());
  EXPECT_TRUE(second.load());
  EXPECT_LT(Context::Clock::now() - start, 5s);
  cancel();
}

TEST(TaskGroupTest, ManyTasksAllRunAndExceptionsBecomeErrors) {
  std::atomic<int> ran{0};
  std::vector<GroupTask> tasks;
  // Three times the constant, so a group larger than kMaxConcurrentTasks must still run every task
  // once.
  for (size_t i = 0; i < 3 * kMaxConcurrentTasks; ++i) {
    tasks.push_back([&](const Context&) -> Error {
      ++ran;
      return {};
    });
  }
  EXPECT_FALSE(RunConcurrently(Context::Background(), std::move(tasks)));
  // Read straight after the call, which therefore has to return only when all tasks are done; they
  // also write to this function's locals.
  EXPECT_EQ(ran.load(), static_cast<int>(3 * kMaxConcurrentTasks));

  const Error err =
      RunConcurrently(Context::Background(),
                      {Step(1ms, ""), [](const Context&) -> Error { throw std::runtime_error("boom"); }});
  EXPECT_EQ(err.Message(), "internal error: boom");
  // An empty list counts as success.
  EXPECT_FALSE(RunConcurrently(Context::Background(), {}));
}

}  // namespace
}  // namespace tessary
