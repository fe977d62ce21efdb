#pragma once
// Heap accounting for benchmarks. Replaces the global allocation functions,
// so include it from exactly one file of a benchmark program.
//
// Only the benchmark thread's own allocations count: the in-process API
// server answering on other threads does not inflate the client's figure.

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace tessary::bench {

inline thread_local bool tCounting = false;
inline thread_local std::size_t tCurrent = 0;
inline thread_local std::size_t tPeak = 0;

inline void* Allocate(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  if (tCounting) {
    tCurrent += malloc_usable_size(p);
    tPeak = std::max(tPeak, tCurrent);
  }
  return p;
}

inline void Release(void* p) noexcept {
  if (p == nullptr) {
    return;
  }
  if (tCounting) {
    tCurrent -= std::min(tCurrent, malloc_usable_size(p));
  }
  std::free(p);
}

// Peak bytes allocated by this thread between construction and Peak().
class AllocationScope {
 public:
  AllocationScope() {
    tCurrent = 0;
    tPeak = 0;
    tCounting = true;
  }
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;
  ~AllocationScope() { tCounting = false; }
  [[nodiscard]] std::size_t Peak() const { return tPeak; }
};

}  // namespace tessary::bench

void* operator new(std::size_t n) { return tessary::bench::Allocate(n); }
void* operator new[](std::size_t n) { return tessary::bench::Allocate(n); }
void operator delete(void* p) noexcept { tessary::bench::Release(p); }
void operator delete[](void* p) noexcept { tessary::bench::Release(p); }
void operator delete(void* p, std::size_t) noexcept { tessary::bench::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { tessary::bench::Release(p); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return tessary::bench::Allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { tessary::bench::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { tessary::bench::Release(p); }
