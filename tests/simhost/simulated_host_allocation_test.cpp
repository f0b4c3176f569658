// Shows that the benchmark's setting (no call log, no checking) allocates nothing per host call once warm.
// This program counts every allocation it makes through operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "host/host_binding.h"
#include "tests/support/sim_host_fixture.h"

namespace {
long allocations = 0;
}

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

class SimulatedHostAllocation : public SimHostFixture {};

// One cell's worth of host calls: staves, layers, a frame loaded, edited, saved or cut short, and freed.
void Cycle(bool save) {
  uint8_t scratch8[8], scratch24[24];
  host::RegionRecord region;
  host::FX_GetCurERegions(scratch8, scratch24, &region);
  host::FX_GetCurrentEnigmaDocument();
  const int16_t staff = host::FX_SlotToInst(1, 0);
  for (int16_t layer = 0; layer < host::FX_GetMaxLayers(); ++layer) {
    if (host::FX_GetShowLayer(layer) == 0) continue;
    host::EntryFrame* frame = host::FX_LoadTGF(nullptr, host::FX_InstToSlot(staff, 0), 1, layer, 1);
    if (frame->entryCount > 0) frame->Entry(0)->duration += 1;
    if (save) {
      host::FX_SaveTGF(frame);
    } else if (frame->entryCount > 0) {
      host::FX_DeleteEXENTRY(frame, 0, 1);
    }
    host::FX_FreeTGF(frame);
  }
}

TEST_F(SimulatedHostAllocation, NothingIsAllocatedPerCallWithRecordingAndCheckingOff) {
  simhost::HostConfig config;
  config.recordCalls = false;
  config.checkContract = false;
  Install(R"(
    shown 0 1 3
    staff 4 slot 1
    measure 1 staff 4 layer 0
      0 note 1024 [1 2]
      1024 rest 1024
      2048 note 2048 [3]
    measure 1 staff 4 layer 1
      0 rest 4096
  )",
          config);
  for (int i = 0; i < 3; ++i) Cycle(true);
  Cycle(false);

  const long before = allocations;
  for (int i = 0; i < 100; ++i) {
    Cycle(true);
    Cycle(false);
  }
  EXPECT_EQ(allocations - before, 0);
  EXPECT_EQ(document().FindLayer({4, 1, 0})->entries[0].duration, 1024 + 103) << "every save stored";
}

}  // namespace
