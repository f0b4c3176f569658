// StoragePool: the blocks of the objects that a command makes and deletes again and again (note entries,
// notes, collection arrays), kept for reuse while the pool lives. The browser's walk over a region owns one
// on its stack. A kept block is out of bounds for the memory checkers from its release until it is given
// out again: poisoned under AddressSanitizer, and marked inaccessible while valgrind's memcheck watches.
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
  // Takes back a block from Allocate with the same size (null: nothing): kept by the current pool, or
  // freed when there is none (or the block is larger than any size class).
  static void Release(void* block, size_t size) noexcept;

  // True when kept blocks are closed for a checker in this process: AddressSanitizer is built in, or
  // valgrind's memcheck runs it. Asked once by each pool.
  static bool BlocksChecked();

  static constexpr size_t kGranule = 16;
  static constexpr size_t kLargestPooled = 1024;

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr size_t kClasses = kLargestPooled / kGranule;
  static constexpr size_t ClassOf(size_t size) { return (size - 1) / kGranule; }
  static constexpr size_t ClassBytes(size_t size) { return (ClassOf(size) + 1) * kGranule; }
  // What the inline paths leave: a block from a checked pool (opened), else from the heap; a block kept by
  // a checked pool (closed), else freed.
  static void* AllocateOutOfLine(size_t size);
  static void ReleaseOutOfLine(void* block, size_t size) noexcept;
  // Close makes a kept block of bytes bytes out of bounds for the checkers; Open makes it usable again,
  // its contents undefined for memcheck once the free-list link has been read.
  static void Close(void* block, size_t bytes) noexcept;
  static void* Open(FreeBlock*& list, size_t bytes) noexcept;

  // Plain values, null when the library is loaded and again when the last pool ends: the current pool, and
  // the same pool again when its blocks are not checked (else null), which is all the inline paths test.
  static StoragePool* current_;
  static StoragePool* unchecked_;

  FreeBlock* free_[kClasses] = {};  // by size class; the blocks on each list are owned by the pool
  StoragePool* enclosing_;
  bool checked_;  // kept blocks are closed for a checker: AddressSanitizer, or valgrind's memcheck
};

inline void* StoragePool::Allocate(size_t size) {
  if (unchecked_ != nullptr && size - 1 < kLargestPooled) {
    FreeBlock*& list = unchecked_->free_[ClassOf(size)];
    if (FreeBlock* block = list) {
      list = block->next;
      return block;
    }
  }
  return AllocateOutOfLine(size);
}

inline void StoragePool::Release(void* block, size_t size) noexcept {
  if (block == nullptr) return;
  if (unchecked_ != nullptr && size - 1 < kLargestPooled) {
    FreeBlock*& list = unchecked_->free_[ClassOf(size)];
    list = new (block) FreeBlock{list};
    return;
  }
  ReleaseOutOfLine(block, size);
}

}  // namespace framework
