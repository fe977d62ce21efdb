#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::testcluster {

// One request as the server saw it.
struct RequestRecord {
  std::string method;
  std::string path;
  std::string query;                           // the raw query string, without "?"
  std::string user;                            // empty when authentication failed or never ran
  int status = 0;                              // 0 when the connection was dropped without an answer
  std::chrono::system_clock::time_point time;  // by the cluster's clock, which tests may set
  // When the server began and finished handling it, on the real steady clock,
  // so tests can see requests overlap (injected delays included).
  std::chrono::steady_clock::time_point arrived{};
  std::chrono::steady_clock::time_point completed{};
};

// Every request in the order it was answered, so tests and benchmarks can
// count round trips. Safe to use from any thread.
class RequestLog {
 public:
  void Add(RequestRecord record);
  std::vector<RequestRecord> Snapshot() const;
  void Clear();
  // Requests whose method equals `method` (empty: any) and whose path
  // matches the glob `path_glob` (see GlobMatch).
  std::size_t Count(std::string_view method, std::string_view path_glob) const;

 private:
  mutable std::mutex mu_;
  std::vector<RequestRecord> records_;
};

}  // namespace tessary::testcluster
