#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::testcluster {

// One injected fault. A request matches when its method equals `method`
// (empty: any) and its path matches the glob `path` (empty: any; "*" also
// matches "/"). The fault first waits `delay`, then drops the connection
// without an answer (`drop`), or answers `status` with a Status body (or with
// `body` as is, when given), or, with neither, lets the request go on. With
// `drop_reply` the request is carried out and the connection is then dropped
// instead of answering: the client cannot tell whether it took effect.
// Every member has a default, so designated initializers may name only what they need.
struct FaultRule {
  std::string method{};
  std::string path{};
  int status = 0;
  std::string body{};
  std::chrono::milliseconds delay{0};
  bool drop = false;
  int times = -1;  // how many requests it affects; negative: all of them
  bool drop_reply = false;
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
