// __FCCollection; see framework/collection.h.
#include "framework/collection.h"

#include <algorithm>
#include <limits>
#include <new>

#include "framework/iterator_handler.h"

namespace {
constexpr char kClassName[] = "__FCCollection";
}

__FCCollection::~__FCCollection() {
  ClearAll();
  delete[] items_;
}

const char* __FCCollection::ClassName() const { return kClassName; }

void __FCCollection::Add(__FCBase* item) {
  EnsureRoom(1);
  items_[count_] = item;
  ++count_;
}

__FCBase* __FCCollection::GetItemAt(int32_t index) const {
  if (index < 0 || index >= count_ || items_ == nullptr) return nullptr;
  return items_[index];
}

void __FCCollection::DeleteItemAt(int32_t index) {
  if (index < 0 || index >= count_) return;
  delete items_[index];
  std::copy(items_ + index + 1, items_ + count_, items_ + index);
  --count_;
  items_[count_] = nullptr;
}

void __FCCollection::ClearAll() {
  for (int32_t i = 0; i < count_; ++i) {
    delete items_[i];
    items_[i] = nullptr;
  }
  count_ = 0;
}

void __FCCollection::EnsureRoom(int32_t k) {
  const int64_t needed = int64_t{count_} + k;
  if (capacity_ >= needed) return;
  const int64_t step = count_ > 10000 ? 1000 : count_ > 1000 ? 100 : count_ > 100 ? 50 : 10;
  const int64_t newCapacity = step * ((count_ + step + k) / step);
  if (newCapacity > std::numeric_limits<int32_t>::max() || newCapacity < needed) throw std::bad_alloc();
  __FCBase** newItems = new __FCBase*[static_cast<size_t>(newCapacity)];
  std::copy(items_, items_ + count_, newItems);
  std::fill(newItems + count_, newItems + newCapacity, nullptr);
  delete[] items_;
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
