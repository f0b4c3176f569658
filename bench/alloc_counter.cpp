// The benchmark program's replacement of the global operator new and delete; see bench/alloc_counter.h.
// Single-threaded by design: the benchmark runs every invocation on its main thread.
#include "bench/alloc_counter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

bool counting = false;
int64_t allocations = 0;
int64_t bytes = 0;
int64_t live = 0;  // usable sizes, so that a delete without a size subtracts what its new added
int64_t liveAtStart = 0;
int64_t peakLive = 0;

void* Allocate(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  live += static_cast<int64_t>(malloc_usable_size(block));
  if (counting) {
    ++allocations;
    bytes += static_cast<int64_t>(size);
    if (live - liveAtStart > peakLive) peakLive = live - liveAtStart;
  }
  return block;
}

void Release(void* block) {
  if (block == nullptr) return;
  live -= static_cast<int64_t>(malloc_usable_size(block));
  std::free(block);
}

}  // namespace

namespace bench {

void StartAllocCounting() {
  allocations = 0;
  bytes = 0;
  peakLive = 0;
  liveAtStart = live;
  counting = true;
}

AllocStats StopAllocCounting() {
  counting = false;
  return {allocations, bytes, peakLive};
}

int64_t LiveBytes() { return live; }

}  // namespace bench

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, size_t) noexcept { Release(block); }
void operator delete[](void* block, size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
