// StoragePool: the blocks of the objects that a command makes and deletes again and again (note entries,
// notes, collection arrays), kept for reuse while the pool lives. The browser's walk over a region owns one
// on its stack.
#pragma once

#include <cstddef>
#include <new>

namespace framework {

class StoragePool {
 public:
  // Becomes the current pool until it is destroyed; pools nest.
  StoragePool();
  StoragePool(const StoragePool&) = delete;
  StoragePool& operator=(const StoragePool&) = delete;
  // Gives every kept block back to the heap and makes the enclosing pool current again.
  ~StoragePool();

  // A block of size bytes: a kept one of its size class from the current pool, else one from the heap.
  // Blocks of up to kLargestPooled bytes always take their whole size class, so that a block made while no
  // pool is current can be kept by a later one. Throws std::bad_alloc when the heap has none.
  static void* Allocate(size_t size);
  // Takes back a block from Allocate with the same size: kept by the current pool, or freed when there is
  // none (or the block is larger than any size class).
  static void Release(void* block, size_t size) noexcept;

  static constexpr size_t kGranule = 16;
  static constexpr size_t kLargestPooled = 1024;

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr size_t kClasses = kLargestPooled / kGranule;
  static constexpr size_t ClassOf(size_t size) { return (size - 1) / kGranule; }
  static void* AllocateFromHeap(size_t size);
  static void ReleaseToHeap(void* block) noexcept;

  // Plain value, null when the library is loaded and again when the last pool ends.
  static StoragePool* current_;

  FreeBlock* free_[kClasses] = {};  // by size class; the blocks on each list are owned by the pool
  StoragePool* enclosing_;
};

// Under AddressSanitizer every block goes to the heap and back, so that a use after delete is still seen.
#if defined(__SANITIZE_ADDRESS__)
#define BRENVAR_POOL_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRENVAR_POOL_BLOCKS 0
#endif
#endif
#ifndef BRENVAR_POOL_BLOCKS
#define BRENVAR_POOL_BLOCKS 1
#endif

inline void* StoragePool::Allocate(size_t size) {
  if (BRENVAR_POOL_BLOCKS && current_ != nullptr && size - 1 < kLargestPooled) {
    FreeBlock*& list = current_->free_[ClassOf(size)];
    if (FreeBlock* block = list) {
      list = block->next;
      return block;
    }
  }
  return AllocateFromHeap(size);
}

inline void StoragePool::Release(void* block, size_t size) noexcept {
  if (BRENVAR_POOL_BLOCKS && current_ != nullptr && block != nullptr && size - 1 < kLargestPooled) {
    FreeBlock*& list = current_->free_[ClassOf(size)];
    list = new (block) FreeBlock{list};
    return;
  }
  ReleaseToHeap(block);
}

}  // namespace framework
