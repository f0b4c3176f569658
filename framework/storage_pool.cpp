// StoragePool; see framework/storage_pool.h.
#include "framework/storage_pool.h"

#include <new>

namespace framework {

StoragePool* StoragePool::current_ = nullptr;

StoragePool::StoragePool() : enclosing_(current_) { current_ = this; }

StoragePool::~StoragePool() {
  for (FreeBlock*& list : free_) {
    while (list != nullptr) {
      FreeBlock* block = list;
      list = block->next;
      ::operator delete(block);
    }
  }
  current_ = enclosing_;
}

void* StoragePool::AllocateFromHeap(size_t size) {
  if (size == 0 || size > kLargestPooled) return ::operator new(size);
  return ::operator new((ClassOf(size) + 1) * kGranule);
}

void StoragePool::ReleaseToHeap(void* block) noexcept { ::operator delete(block); }

}  // namespace framework
