/*
 * Cancellation and deadlines live in a chain of states in which a child owns its parent and a
 * parent knows nothing of its children. Cancelling therefore marks one state only, and Err() finds
 * the mark by walking from the context up to the root. WithTimeout goes through WithDeadline to
 * WithCancel, so each derived context gets a state and a cancel function of its own.
 */
#include "core/context.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tessary {

struct Context::State {
  std::shared_ptr<State> parent;
  std::optional<Clock::time_point> deadline;
  std::atomic<bool> canceled{false};
  std::mutex mu;
  std::condition_variable cv;
};

const Error& CanceledError() {
  static const Error kErr = Error::New("context canceled", ErrorKind::kCanceled);
  return kErr;
}

const Error& DeadlineExceededError() {
  static const Error kErr = Error::New("context deadline exceeded", ErrorKind::kDeadlineExceeded);
  return kErr;
}

Context Context::Background() {
  static const auto kRoot = std::make_shared<State>();
  return Context(kRoot);
}

std::pair<Context, Context::CancelFunc> Context::WithDeadline(const Context& parent,
                                                              Clock::time_point deadline) {
  auto [ctx, cancel] = WithCancel(parent);
  // Written without the lock: no other thread can reach the new state before this function
  // returns.
  ctx.state_->deadline = deadline;
  return {ctx, cancel};
}

std::pair<Context, Context::CancelFunc> Context::WithTimeout(const Context& parent, Clock::duration timeout) {
  return WithDeadline(parent, Clock::now() + timeout);
}

std::pair<Context, Context::CancelFunc> Context::WithCancel(const Context& parent) {
  auto state = std::make_shared<State>();
  state->parent = parent.state_;
  // A weak reference, so a cancel function that outlives the contexts keeps nothing alive and then
  // does nothing.
  std::weak_ptr<State> weak = state;
  CancelFunc cancel = [weak] {
    if (auto s = weak.lock()) {
      {
        // Sleep() checks and starts to wait under this same mutex, so a cancel cannot fall between
        // the two and have its notification missed.
        std::lock_guard<std::mutex> lock(s->mu);
        s->canceled.store(true);
      }
      s->cv.notify_all();
    }
  };
  return {Context(std::move(state)), std::move(cancel)};
}

Error Context::Err() const {
  const auto now = Clock::now();
  for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    if (s->canceled.load()) {
      return CanceledError();
    }
    if (s->deadline && now >= *s->deadline) {
      return DeadlineExceededError();
    }
  }
  return {};
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  std::optional<Clock::time_point> earliest;
  for (const State* s = state_.get(); s != nullptr; s = s->parent.get()) {
    if (s->deadline && (!earliest || *s->deadline < *earliest)) {
      earliest = s->deadline;
    }
  }
  return earliest;
}

Error Context::Sleep(Clock::duration duration) const {
  const auto until = Clock::now() + duration;
  // Ancestors do not notify this state's condition variable, so wait in
  // short slices and look again.
  constexpr auto kSlice = std::chrono::milliseconds(10);
  std::unique_lock<std::mutex> lock(state_->mu);
  while (true) {
    if (auto err = Err()) {
      return err;
    }
    const auto now = Clock::now();
    if (now >= until) {
      return {};
    }
    // A 25 ms sleep waits about 10, 10 and 5 ms, and an ancestor's cancel is seen within about one
    // slice.
    const auto wait = std::min<Clock::duration>(until - now, kSlice);
    state_->cv.wait_for(lock, wait);
  }
}

}  // namespace tessary
