// __FCCollection; see framework/collection.h.
#include "framework/collection.h"

#include <algorithm>
#include <limits>
#include <new>

#include "framework/iterator_handler.h"
#include "framework/storage_pool.h"

namespace {
// Keeps the owned pointers packed in positions 0 to count_ - 1, which deletion, growth and the
// walks rely on. Growth moves the array from inline positions to pool blocks, while the walks pass
// borrowed items to a handler that decides when to stop.
constexpr char kClassName[] = "__FCCollection";
}

const char* __FCCollection::ClassName() const { return kClassName; }

void __FCCollection::DeleteItemAt(int32_t index) {
  if (index < 0 || index >= count_) return;
  delete items_[index];
  // Closes the gap in order, so later items drop one index; the last position then holds a
  // duplicate pointer, cleared below.
  std::copy(items_ + index + 1, items_ + count_, items_ + index);
  --count_;
  items_[count_] = nullptr;
}

void __FCCollection::Grow(int32_t k) {
  const int64_t needed = int64_t{count_} + k;
  if (capacity_ >= needed) return;
  const int32_t count = count_;
  const int64_t step = count <= 100 ? 10 : count <= 1000 ? 50 : count <= 10000 ? 100 : 1000;
  // Rounds strictly up, leaving spare room: with 110 items and k = 1, needed is 111, step is 50,
  // and the capacity becomes 150.
  const int64_t newCapacity = (needed + step) / step * step;
  if (newCapacity > std::numeric_limits<int32_t>::max() || newCapacity < needed) throw std::bad_alloc();
  // Capacity only grows, so the array is the inline positions until it outgrows them, and growing within
  // them moves nothing.
  if (newCapacity <= inlineCapacity_) {
    items_ = inlineItems_;
    capacity_ = static_cast<int32_t>(newCapacity);
    return;
  }
  // Allocates before any member changes, so a throw leaves the collection as it was.
  auto** newItems = static_cast<__FCBase**>(
      framework::StoragePool::Allocate(static_cast<size_t>(newCapacity) * sizeof(__FCBase*)));
  // Positions at and above count_ are never read, so only the held items move.
  if (items_ != nullptr) {
    if (count > 0) std::copy(items_, items_ + count, newItems);
    if (items_ != inlineItems_) {
      // Needs the old capacity_ as the block's size, so this must precede its update.
      framework::StoragePool::Release(items_, static_cast<size_t>(capacity_) * sizeof(__FCBase*));
    }
  }
  items_ = newItems;
  capacity_ = static_cast<int32_t>(newCapacity);
}

int32_t __FCCollection::ForEach(FCIteratorHandler* handler) {
  int32_t handled = 0;
  for (int32_t i = 0; i < count_; ++i) {
    __FCBase* item = GetItemAt(i);
    if (item == nullptr) continue;
    // The item that stops the walk is not counted. If the handler deletes the current item, its
    // successor moves into position i and is skipped.
    if (!handler->Iterate(item)) break;
    ++handled;
  }
  return handled;
}

int32_t __FCCollection::ForEachIndex(FCIteratorHandler* handler) {
  int32_t handled = 0;
  for (int32_t i = 0; i < count_; ++i) {
    __FCBase* item = GetItemAt(i);
    if (item == nullptr) continue;
    // For A, null, B the handler receives indexes 0 and 2, and the result is 2.
    if (!handler->IterateIndex(item, i)) break;
    ++handled;
  }
  return handled;
}

__FCBase* __FCCollection::FindFirst(FCIteratorHandler* handler) {
  for (int32_t i = 0; i < count_; ++i) {
    __FCBase* item = GetItemAt(i);
    if (item != nullptr && handler->IsMatch(item)) return item;
  }
  return nullptr;
}
