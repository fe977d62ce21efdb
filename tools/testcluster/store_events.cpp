// The change history that watches read.
#include "testcluster/store.h"

namespace tessary::testcluster {
namespace {

// Enough history for any test; a watch that falls further behind gets 410 Gone.
constexpr std::size_t kKeptEvents = 20000;

}  // namespace

// Call with mu_ held: WaitForEvents reads events_ and dropped_through_ under that mutex.
void Store::RecordLocked(const std::string& event, const ResourceType& type, const nlohmann::json& obj) {
  events_.push_back(WatchEvent{version_, event, &type, obj});
  // Event 20001 pushes out the oldest one. dropped_through_ keeps its version so that
  // WaitForEvents can tell a reader who missed it.
  while (events_.size() > kKeptEvents) {
    dropped_through_ = events_.front().resource_version;
    events_.pop_front();
  }
  events_cv_.notify_all();
}

Store::WaitResult Store::WaitForEvents(const ResourceType& type, std::uint64_t* after,
                                       std::chrono::steady_clock::time_point deadline,
                                       std::vector<WatchEvent>* out) {
  std::unique_lock lock(mu_);
  while (true) {
    if (shutdown_) {
      return WaitResult::kShutdown;
    }
    // With dropped_through_ at 5, a reader at 5 has lost nothing, while one at 4 has missed event
    // 5.
    if (*after < dropped_through_) {
      return WaitResult::kExpired;
    }
    auto it = events_.end();
    while (it != events_.begin() && std::prev(it)->resource_version > *after) {
      --it;
    }
    bool any = false;
    // *after also moves past events of other types, so a watch on a quiet type doesn't expire
    // while others change.
    for (; it != events_.end(); ++it) {
      if (it->resource == &type) {
        out->push_back(*it);
        any = true;
      }
      *after = it->resource_version;
    }
    if (any) {
      return WaitResult::kEvents;
    }
    if (events_cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
      return WaitResult::kTimeout;
    }
  }
}

}  // namespace tessary::testcluster
