#include "core/task_group.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

namespace tessary {
namespace {

// No exception leaves a task: on another thread it would end the process.
Error RunTask(const GroupTask& task, const Context& ctx) {
  try {
    return task(ctx);
  } catch (const std::exception& e) {
    return Error::New(std::string("internal error: ") + e.what());
  }
}

}  // namespace

Error RunConcurrently(const Context& ctx, std::vector<GroupTask> tasks) {
  const std::size_t n = tasks.size();
  if (n == 0) {
    return {};
  }
  if (n == 1) {
    return RunTask(tasks.front(), ctx);
  }
  std::vector<Context> contexts;
  std::vector<Context::CancelFunc> cancels;
  contexts.reserve(n);
  cancels.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto [child, cancel] = Context::WithCancel(ctx);
    contexts.push_back(std::move(child));
    cancels.push_back(std::move(cancel));
  }
  std::vector<Error> errors(n);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> firstFailed{n};

  auto work = [&] {
    while (true) {
      const std::size_t i = next.fetch_add(1);
      if (i >= n) {
        return;
      }
      if (i > firstFailed.load()) {
        continue;  // an earlier task failed: its error is the answer
      }
      errors[i] = RunTask(tasks[i], contexts[i]);
      if (!errors[i]) {
        continue;
      }
      std::size_t seen = firstFailed.load();
      while (i < seen && !firstFailed.compare_exchange_weak(seen, i)) {
      }
      for (std::size_t j = i + 1; j < n; ++j) {
        cancels[j]();
      }
    }
  };

  std::vector<std::thread> threads;
  const std::size_t helpers = std::min(n, kMaxConcurrentTasks) - 1;
  threads.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the ones running (or this one) do the rest
    }
  }
  work();
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const Error& err : errors) {
    if (err) {
      return err;
    }
  }
  return {};
}

}  // namespace tessary
