#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/error.h"

namespace tessary {

// A cancellation and deadline scope passed down to every blocking operation.
// A child is done when it or any ancestor is cancelled or past its deadline.
// Copies share state; all members are safe to call from any thread.
class Context {
 public:
  using Clock = std::chrono::steady_clock;
  using CancelFunc = std::function<void()>;

  // A context that is never done.
  static Context Background();
  static std::pair<Context, CancelFunc> WithCancel(const Context& parent);
  static std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Clock::duration timeout);
  static std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline);

  bool Done() const { return static_cast<bool>(Err()); }
  // Empty while live; "context canceled" (kCanceled) or "context deadline
  // exceeded" (kDeadlineExceeded) once done.
  Error Err() const;
  // The earliest deadline of this context and its ancestors.
  std::optional<Clock::time_point> Deadline() const;
  // Waits for `duration` or until done, whichever comes first; returns Err().
  Error Sleep(Clock::duration duration) const;

  struct State;

 private:
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// The errors a done context reports, shared so Error::Is can compare them.
const Error& CanceledError();
const Error& DeadlineExceededError();

}  // namespace tessary
