/*
 * Keeps an in-memory list of requests behind one mutex, which every method holds for its whole
 * run.
 */
#include "testcluster/request_log.h"

#include "testcluster/faults.h"

namespace tessary::testcluster {

void RequestLog::Add(RequestRecord record) {
  std::lock_guard lock(mu_);
  records_.push_back(std::move(record));
}

// Returns a copy made under the lock, so callers can iterate while other threads keep adding.
std::vector<RequestRecord> RequestLog::Snapshot() const {
  std::lock_guard lock(mu_);
  return records_;
}

void RequestLog::Clear() {
  std::lock_guard lock(mu_);
  records_.clear();
}

std::size_t RequestLog::Count(std::string_view method, std::string_view path_glob) const {
  std::lock_guard lock(mu_);
  std::size_t n = 0;
  for (const auto& r : records_) {
    if ((method.empty() || r.method == method) && GlobMatch(path_glob, r.path)) {
      ++n;
    }
  }
  return n;
}

}  // namespace tessary::testcluster
