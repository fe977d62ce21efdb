/*
 * Keeps a bounded stack of idle curl slots for reuse. Take pops the newest slot or builds one, the
 * caller owns it while it is out, and Give pushes it back. The share handle has its own locks,
 * separate from the one guarding the idle stack.
 */
#include "kube/curl_pool.h"

namespace tessary::kube {
namespace {

// Idle slots beyond this are closed; a burst of concurrent requests should not
// keep its connections open forever.
constexpr size_t kMaxIdleSlots = 16;

}  // namespace

void EnsureCurlInitialized() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Either handle may be null, since Take drops a slot when only one of its two inits succeeded.
CurlSlot::~CurlSlot() {
  if (easy != nullptr) {
    curl_easy_cleanup(easy);
  }
  if (multi != nullptr) {
    curl_multi_cleanup(multi);
  }
}

CurlPool::CurlPool() {
  EnsureCurlInitialized();
  share_ = curl_share_init();
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlPool::Lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlPool::Unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

CurlPool::~CurlPool() {
  // Every easy handle using the share must be gone before the share.
  idle_.clear();
  curl_share_cleanup(share_);
}

void CurlPool::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  // One mutex per data kind, so a DNS lookup does not wait for TLS session access.
  static_cast<CurlPool*>(self)->share_locks_[data].lock();
}

void CurlPool::Unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<CurlPool*>(self)->share_locks_[data].unlock();
}

std::unique_ptr<CurlSlot> CurlPool::Take() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!idle_.empty()) {
      auto slot = std::move(idle_.back());
      idle_.pop_back();
      return slot;
    }
  }
  // Built after the lock is released, so other threads can still take and give slots.
  auto slot = std::make_unique<CurlSlot>();
  slot->easy = curl_easy_init();
  slot->multi = curl_multi_init();
  if (slot->easy == nullptr || slot->multi == nullptr) {
    return nullptr;
  }
  return slot;
}

// A slot that does not fit is destroyed with the parameter, after the lock is gone.
void CurlPool::Give(std::unique_ptr<CurlSlot> slot) {
  std::lock_guard<std::mutex> lock(mu_);
  if (idle_.size() < kMaxIdleSlots) {
    idle_.push_back(std::move(slot));
  }
}

}  // namespace tessary::kube
