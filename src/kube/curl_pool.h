#pragma once

#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace tessary::kube {

// One reusable transfer slot: an easy handle driven by its own multi handle.
// The multi handle owns the connection cache, so a slot's connection stays
// open between the requests that use it.
struct CurlSlot {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  ~CurlSlot();
};

// The slots of one transport plus a share handle that lets their connections
// resume each other's TLS sessions and use one DNS cache. Slots are handed
// out most recently used first, so sequential requests stay on one warm
// connection. Thread-safe.
class CurlPool {
 public:
  CurlPool();
  ~CurlPool();
  CurlPool(const CurlPool&) = delete;
  CurlPool& operator=(const CurlPool&) = delete;

  [[nodiscard]] std::unique_ptr<CurlSlot> Take();
  void Give(std::unique_ptr<CurlSlot> slot);
  [[nodiscard]] CURLSH* Share() const { return share_; }

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void Unlock(CURL*, curl_lock_data data, void* self);

  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks_;
  std::mutex mu_;
  std::vector<std::unique_ptr<CurlSlot>> idle_;
};

// Initialises libcurl once per process.
void EnsureCurlInitialized();

}  // namespace tessary::kube
