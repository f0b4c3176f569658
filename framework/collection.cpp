// __FCCollection; see framework/collection.h.
#include "framework/collection.h"

#include <algorithm>
#include <limits>
#include <new>

#include "framework/iterator_handler.h"
#include "framework/storage_pool.h"

namespace {
constexpr char kClassName[] = "__FCCollection";
}

__FCCollection::~__FCCollection() {
  ClearAll();
  framework::StoragePool::Release(items_, static_cast<size_t>(capacity_) * sizeof(__FCBase*));
}

const char* __FCCollection::ClassName() const { return kClassName; }

void __FCCollection::DeleteItemAt(int32_t index) {
  if (index < 0 || index >= count_) return;
  delete items_[index];
  std::copy(items_ + index + 1, items_ + count_, items_ + index);
  --count_;
  items_[count_] = nullptr;
}

void __FCCollection::ClearAll() { TruncateTo(0); }

void __FCCollection::DeleteFrom(int32_t first) {
  if (first < 0) first = 0;
  for (int32_t i = first; i < count_; ++i) {
    delete items_[i];
    items_[i] = nullptr;
  }
  count_ = first;
}

void __FCCollection::PutItemAt(int32_t index, __FCBase* item) {
  if (index == count_) {
    Add(item);
  } else if (index >= 0 && index < count_) {
    delete items_[index];
    items_[index] = item;
  } else {
    delete item;  // owned from the call on, like an added item
  }
}

void __FCCollection::EnsureRoom(int32_t k) {
  const int64_t needed = int64_t{count_} + k;
  if (capacity_ >= needed) return;
  const int64_t step = count_ > 10000 ? 1000 : count_ > 1000 ? 100 : count_ > 100 ? 50 : 10;
  const int64_t newCapacity = step * ((count_ + step + k) / step);
  if (newCapacity > std::numeric_limits<int32_t>::max() || newCapacity < needed) throw std::bad_alloc();
  auto** newItems = static_cast<__FCBase**>(
      framework::StoragePool::Allocate(static_cast<size_t>(newCapacity) * sizeof(__FCBase*)));
  std::copy(items_, items_ + count_, newItems);
  std::fill(newItems + count_, newItems + newCapacity, nullptr);
  framework::StoragePool::Release(items_, static_cast<size_t>(capacity_) * sizeof(__FCBase*));
  items_ = newItems;
  capacity_ = static_cast<int32_t>(newCapacity);
}

int32_t __FCCollection::ForEach(FCIteratorHandler* handler) {
  int32_t handled = 0;
  for (int32_t i = 0; i < count_; ++i) {
    __FCBase* item = GetItemAt(i);
    if (item == nullptr) continue;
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
