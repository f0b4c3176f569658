// __FCCollection: the framework's owning, growable array of objects; base of note entries and the cell.
#pragma once

#include <cstdint>

#include "framework/iterator_base.h"
#include "framework/storage_pool.h"

class __FCCollection : public __FCIteratorBase {
 public:
  __FCCollection() = default;
  __FCCollection(const __FCCollection&) = delete;
  __FCCollection& operator=(const __FCCollection&) = delete;
  // Deletes every item through its virtual destructor, then frees the array.
  ~__FCCollection() override {
    ClearAll();
    if (items_ != inlineItems_) {
      framework::StoragePool::Release(items_, static_cast<size_t>(capacity_) * sizeof(__FCBase*));
    }
  }

  const char* ClassName() const override;
  // The walks read the count and the array anew before every position, so items that the handler adds or
  // removes change the walk; null positions are skipped.
  int32_t ForEach(FCIteratorHandler* handler) override;
  __FCBase* FindFirst(FCIteratorHandler* handler) override;
  // As ForEach, calling IterateIndex(item, position) with the item's position, null positions included.
  virtual int32_t ForEachIndex(FCIteratorHandler* handler);

  // Appends item (may be null); the collection takes ownership. Throws std::bad_alloc when it cannot grow.
  void Add(__FCBase* item) {
    if (count_ >= capacity_) EnsureRoom(1);
    items_[count_++] = item;
  }
  // The item at index, still owned by the collection; null outside 0..count-1.
  __FCBase* GetItemAt(int32_t index) const {
    return index < 0 || index >= count_ || items_ == nullptr ? nullptr : items_[index];
  }
  // Deletes the item at index and moves the ones behind it down; nothing outside 0..count-1.
  void DeleteItemAt(int32_t index);
  // Deletes every item, in order; the array and its capacity remain.
  void ClearAll() {
    if (count_ > 0) DeleteAll();
  }
  // Makes room for k more items: grows to the smallest multiple of a step (10, 50, 100 or 1000, chosen by the
  // current count) above count + k. A size that does not fit in 32 bits throws std::bad_alloc.
  void EnsureRoom(int32_t k) {
    // The first growth (count 0, so step 10: capacity 10 for k below 10) into positions of the derived
    // object's own, as a note entry's, without the general arithmetic.
    if (capacity_ == 0 && k > 0 && k < kFirstStep && inlineCapacity_ >= kFirstStep) {
      items_ = inlineItems_;
      capacity_ = kFirstStep;
      return;
    }
    Grow(k);
  }

  int32_t GetCount() const { return count_; }
  int32_t GetCapacity() const { return capacity_; }

 protected:
  // A collection whose array, while its capacity (grown by the same rule) is at most inlineCapacity, is
  // inlineItems: positions that the derived object holds, so that growing to such a capacity allocates
  // nothing. inlineItems must outlive the collection's use of it (a member of the derived object does).
  __FCCollection(__FCBase** inlineItems, int32_t inlineCapacity)
      : inlineItems_(inlineItems), inlineCapacity_(inlineCapacity) {}

 private:
  static constexpr int32_t kFirstStep = 10;
  // Inline, as every rebuild and every destruction of a note entry runs it.
  void DeleteAll() {
    for (int32_t i = 0; i < count_; ++i) {
      delete items_[i];
      items_[i] = nullptr;
    }
    count_ = 0;
  }
  // EnsureRoom by the general rule.
  void Grow(int32_t k);

  int32_t count_ = 0;
  int32_t capacity_ = 0;
  __FCBase** items_ = nullptr;        // capacity_ positions, owned unless inline; null until the first Add
  __FCBase** inlineItems_ = nullptr;  // the derived object's positions, not owned; null when it has none
  int32_t inlineCapacity_ = 0;
};
