// StoragePool; see framework/storage_pool.h.
#include "framework/storage_pool.h"

#include <new>

#include "framework/address_sanitizer.h"

// The valgrind headers are optional: without them (the Windows build) no block is marked for memcheck.
#if defined(__linux__) && defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define BRENVAR_MEMCHECK 1
#endif
#endif

namespace framework {
namespace {

// Whether valgrind's memcheck runs the process. Memcheck alone answers a request for validity bits; under
// any other tool of valgrind (callgrind counting instructions) and natively the answer is 0, and the pool
// then spends nothing on marking. Under AddressSanitizer nothing asks it.
[[maybe_unused]] bool UnderMemcheck() {
#if defined(BRENVAR_MEMCHECK)
  char probe = 0;
  char bits = 0;
  return VALGRIND_GET_VBITS(&probe, &bits, 1) == 1;
#else
  return false;
#endif
}

}  // namespace

StoragePool* StoragePool::current_ = nullptr;
StoragePool* StoragePool::unchecked_ = nullptr;

bool StoragePool::BlocksChecked() {
#if defined(BRENVAR_ASAN)
  return true;
#else
  return UnderMemcheck();
#endif
}

StoragePool::StoragePool() : enclosing_(current_), checked_(BlocksChecked()) {
  current_ = this;
  unchecked_ = checked_ ? nullptr : this;
}

StoragePool::~StoragePool() {
  for (size_t k = 0; k < kClasses; ++k) {
    FreeBlock*& list = free_[k];
    while (FreeBlock* block = list) {
      if (checked_) {
        Open(list, (k + 1) * kGranule);
      } else {
        list = block->next;
      }
      ::operator delete(block);
    }
  }
  current_ = enclosing_;
  unchecked_ = enclosing_ != nullptr && !enclosing_->checked_ ? enclosing_ : nullptr;
}

void* StoragePool::AllocateOutOfLine(size_t size) {
  if (size == 0 || size > kLargestPooled) return ::operator new(size);
  if (current_ != nullptr && current_->checked_) {
    FreeBlock*& list = current_->free_[ClassOf(size)];
    if (list != nullptr) return Open(list, ClassBytes(size));
  }
  return ::operator new(ClassBytes(size));
}

// Reached with a pooled size only when the current pool, if any, is checked.
void StoragePool::ReleaseOutOfLine(void* block, size_t size) noexcept {
  if (current_ == nullptr || size - 1 >= kLargestPooled) {
    ::operator delete(block);
    return;
  }
  FreeBlock*& list = current_->free_[ClassOf(size)];
  list = new (block) FreeBlock{list};
  Close(block, ClassBytes(size));
}

void StoragePool::Close(void* block, size_t bytes) noexcept {
  PoisonForAsan(block, bytes);
#if defined(BRENVAR_MEMCHECK)
  VALGRIND_MAKE_MEM_NOACCESS(block, bytes);
#endif
}

void* StoragePool::Open(FreeBlock*& list, size_t bytes) noexcept {
  FreeBlock* const block = list;
  UnpoisonForAsan(block, bytes);
#if defined(BRENVAR_MEMCHECK)
  VALGRIND_MAKE_MEM_DEFINED(block, sizeof(FreeBlock));
#endif
  list = block->next;
#if defined(BRENVAR_MEMCHECK)
  VALGRIND_MAKE_MEM_UNDEFINED(block, bytes);
#endif
  return block;
}

}  // namespace framework
