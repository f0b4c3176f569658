// Tests of framework::StoragePool: reuse of released blocks by size class, while a pool is current only.
#include "framework/storage_pool.h"

#include <gtest/gtest.h>

#include <cstring>

using framework::StoragePool;

// Under AddressSanitizer every block goes to the heap and back; there is no reuse to see.
#define SKIP_WITHOUT_POOLING() \
  if (!BRENVAR_POOL_BLOCKS) GTEST_SKIP() << "blocks are not pooled in this build"

TEST(StoragePool, AReleasedBlockServesTheNextRequestOfItsSizeClass) {
  SKIP_WITHOUT_POOLING();
  StoragePool pool;
  void* first = StoragePool::Allocate(40);
  std::memset(first, 0xAB, 40);
  StoragePool::Release(first, 40);
  // 33 to 48 bytes share the class of 40; the last block released is the first given out again.
  EXPECT_EQ(StoragePool::Allocate(48), first);
  void* other = StoragePool::Allocate(64);
  EXPECT_NE(other, first);
  StoragePool::Release(other, 64);
  StoragePool::Release(first, 48);
}

TEST(StoragePool, BlocksOfEveryPooledSizeAreWholeSizeClassesAndUsable) {
  StoragePool pool;
  for (size_t size : {size_t{1}, size_t{16}, size_t{17}, size_t{500}, StoragePool::kLargestPooled,
                      StoragePool::kLargestPooled + 1, size_t{100000}}) {
    SCOPED_TRACE(size);
    auto* block = static_cast<unsigned char*>(StoragePool::Allocate(size));
    const size_t whole =
        size > StoragePool::kLargestPooled
            ? size
            : (size + StoragePool::kGranule - 1) / StoragePool::kGranule * StoragePool::kGranule;
    std::memset(block, 0x5A, whole);  // the sanitizers see a block shorter than its class
    StoragePool::Release(block, size);
  }
}

TEST(StoragePool, WithoutACurrentPoolBlocksGoToTheHeapAndAreStillKeptByALaterPool) {
  SKIP_WITHOUT_POOLING();
  void* made = StoragePool::Allocate(24);  // no pool: from the heap, its whole class of 32 bytes
  {
    StoragePool pool;
    StoragePool::Release(made, 24);
    void* again = StoragePool::Allocate(32);
    EXPECT_EQ(again, made);
    std::memset(again, 0, 32);
    StoragePool::Release(again, 32);
  }  // the pool frees the block it kept
  void* later = StoragePool::Allocate(24);
  StoragePool::Release(later, 24);  // no pool: straight back to the heap
}

TEST(StoragePool, ANestedPoolKeepsItsOwnBlocksAndTheEnclosingOneIsCurrentAfterIt) {
  SKIP_WITHOUT_POOLING();
  StoragePool outer;
  void* outerBlock = StoragePool::Allocate(80);
  StoragePool::Release(outerBlock, 80);
  {
    StoragePool inner;
    void* innerBlock = StoragePool::Allocate(80);
    EXPECT_NE(innerBlock, outerBlock);  // the inner pool starts empty
    StoragePool::Release(innerBlock, 80);
  }
  EXPECT_EQ(StoragePool::Allocate(80), outerBlock);
  StoragePool::Release(outerBlock, 80);
}
