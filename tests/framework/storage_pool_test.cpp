// Tests of framework::StoragePool: reuse of released blocks by size class, while a pool is current only,
// and kept blocks out of bounds for AddressSanitizer and for valgrind's memcheck.
#include "framework/storage_pool.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/address_sanitizer.h"

#if defined(__linux__) && __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define POOL_TEST_MEMCHECK 1
#endif

using framework::StoragePool;

namespace {

// Every byte of the block is out of bounds for the checker that runs the test: true under AddressSanitizer
// when all of it is poisoned, under memcheck when none of it is addressable. False without a checker.
bool OutOfBounds(const void* block, size_t size) {
#if defined(BRENVAR_ASAN)
  return __asan_region_is_poisoned(const_cast<void*>(block), size) == block &&
         __asan_address_is_poisoned(static_cast<const char*>(block) + size - 1);
#elif defined(POOL_TEST_MEMCHECK)
  unsigned char bits[StoragePool::kLargestPooled];
  for (size_t i = 0; i < size; ++i) {
    if (VALGRIND_GET_VBITS(static_cast<const char*>(block) + i, bits, 1) != 3) return false;
  }
  return true;
#else
  (void)block;
  (void)size;
  return false;
#endif
}

}  // namespace

TEST(StoragePool, AKeptBlockIsOutOfBoundsForTheCheckersUntilItIsGivenOutAgain) {
  if (!StoragePool::BlocksChecked()) GTEST_SKIP() << "neither AddressSanitizer nor memcheck watches this run";
  StoragePool pool;
  auto* block = static_cast<unsigned char*>(StoragePool::Allocate(40));
  std::memset(block, 0x11, 48);  // the whole size class is the caller's
  EXPECT_FALSE(OutOfBounds(block, 48));
  StoragePool::Release(block, 40);
  EXPECT_TRUE(OutOfBounds(block, 48));
  EXPECT_EQ(StoragePool::Allocate(48), block);
  EXPECT_FALSE(OutOfBounds(block, 48));
  StoragePool::Release(block, 48);
}

#if defined(BRENVAR_ASAN)
TEST(StoragePoolDeathTest, ReadingAKeptBlockIsReported) {
  StoragePool pool;
  auto* block = static_cast<volatile unsigned char*>(StoragePool::Allocate(64));
  StoragePool::Release(const_cast<unsigned char*>(block), 64);
  EXPECT_DEATH(static_cast<void>(block[8]), "use-after-poison");
}
#endif

TEST(StoragePool, AReleasedBlockServesTheNextRequestOfItsSizeClass) {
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
