#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary::testcluster {

// Holds the requests of a fault until the test opens it, so a test can run
// something else while an operation waits between two requests. A held
// request goes on by itself after `bound`, so a broken test cannot hang.
class Gate {
 public:
  explicit Gate(std::chrono::milliseconds bound = std::chrono::seconds(10)) : bound_(bound) {}
  // Lets every held and later request through.
  void Open();
  // Waits until `count` requests have reached the gate; false after `timeout`.
  bool WaitHeld(std::size_t count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Called by the server for a matching request.
  void Pass();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
  std::size_t held_ = 0;
  std::chrono::milliseconds bound_;
};

// One injected fault. A request matches when its method equals `method`
// (empty: any) and its path matches the glob `path` (empty: any; "*" also
// matches "/"). The fault first waits at `hold` (when set) and `delay`, then
// drops the connection without an answer (`drop`), or answers `status` with a
// Status body (or with `body` as is, when given), or, with neither, lets the
// request go on. With `drop_reply` the request is carried out and the
// connection is then dropped instead of answering: the client cannot tell
// whether it took effect. `headers` go with an answered `status` (a
// Retry-After, for example).
// Every member has a default, so designated initializers may name only what they need.
struct FaultRule {
  std::string method{};
  std::string path{};
  int status = 0;
  std::string body{};
  std::chrono::milliseconds delay{0};
  bool drop = false;
  int times = -1;  // how many requests it affects; negative: all of them
  std::shared_ptr<Gate> hold{};
  bool drop_reply = false;
  std::vector<std::pair<std::string, std::string>> headers{};
};

// Shell-style match of `text` against `pattern` where "*" and "?" also match "/".
bool GlobMatch(std::string_view pattern, std::string_view text);

// The fault rules in the order added. Safe to use from any thread.
class FaultTable {
 public:
  void Add(FaultRule rule);
  void Clear();
  // The first rule matching the request, with one of its uses consumed.
  std::optional<FaultRule> Take(std::string_view method, std::string_view path);

 private:
  std::mutex mu_;
  std::vector<FaultRule> rules_;
};

}  // namespace tessary::testcluster
