// Heap accounting for the benchmark program: its global operator new and delete count every allocation,
// the bytes asked for and the live bytes, and keep the peak of the live bytes. Used by bench_main.cpp.
#pragma once

#include <cstdint>

namespace bench {

struct AllocStats {
  int64_t allocations = 0;  // calls of operator new
  int64_t bytes = 0;        // bytes asked for
  int64_t peakLive = 0;     // highest live bytes (as the allocator sized the blocks) above the start
};

// Starts counting afresh; live bytes from before the start count as zero.
void StartAllocCounting();
// Stops counting and gives what was counted since StartAllocCounting.
AllocStats StopAllocCounting();
// Live bytes (usable sizes) allocated through operator new and not yet deleted, since the program started.
int64_t LiveBytes();

}  // namespace bench
