/*
 * Picks the injected fault a request meets and holds requests at a gate until a test opens it.
 * FaultTable and Gate each guard their state with their own mutex, and Take uses GlobMatch to
 * compare paths.
 */
#include "testcluster/faults.h"

#include <fnmatch.h>

namespace tessary::testcluster {

bool GlobMatch(std::string_view pattern, std::string_view text) {
  return fnmatch(std::string(pattern).c_str(), std::string(text).c_str(), 0) == 0;
}

void Gate::Open() {
  {
    std::lock_guard lock(mu_);
    open_ = true;
  }
  cv_.notify_all();
}

bool Gate::WaitHeld(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return held_ >= count; });
}

void Gate::Pass() {
  std::unique_lock lock(mu_);
  // Counted before waiting and never counted down, so WaitHeld also sees requests that have
  // already gone on.
  ++held_;
  cv_.notify_all();
  cv_.wait_for(lock, bound_, [this] { return open_; });
}

void FaultTable::Add(FaultRule rule) {
  std::lock_guard lock(mu_);
  rules_.push_back(std::move(rule));
}

void FaultTable::Clear() {
  std::lock_guard lock(mu_);
  rules_.clear();
}

std::optional<FaultRule> FaultTable::Take(std::string_view method, std::string_view path) {
  std::lock_guard lock(mu_);
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    if ((!it->method.empty() && it->method != method) || (!it->path.empty() && !GlobMatch(it->path, path))) {
      continue;
    }
    // Copied before the erase below destroys the rule; the copy shares the same gate.
    FaultRule hit = *it;
    if (it->times > 0 && --it->times == 0) {
      rules_.erase(it);
    }
    return hit;
  }
  return std::nullopt;
}

}  // namespace tessary::testcluster
