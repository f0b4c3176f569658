// Tests of FinaleExtensionInvoke against the simulated host: the grid each command index picks, a null
// region, invocations after termination, and running out of memory in the middle of a cell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/host_functions.h"
#include "host/simulated_modules.h"
#include "plugin/entry_points.h"
#include "simhost/host_exports.h"
#include "tests/support/sim_host_fixture.h"

namespace {

using host::EntryFrame;
using host::HostFunctionId;
using host::RegionRecord;
using platform::PlatformCall;
using ::testing::ElementsAre;

// Plug-in allocations that still succeed before every later one fails; negative: none fails. Allocations
// made inside a host function are the host's and always succeed.
long allocationsBeforeFailure = -1;
int hostCallDepth = 0;
bool allocationFailed = false;
int framesLoadedAtFailure = 0;

// Each host function as the simulated host exports it, marking the time spent inside the host.
template <HostFunctionId Id, typename Signature>
struct HostSide;
template <HostFunctionId Id, typename Result, typename... Args>
struct HostSide<Id, Result(Args...)> {
  static Result Call(Args... args, uint32_t version) {
    struct Inside {
      Inside() { ++hostCallDepth; }
      ~Inside() { --hostCallDepth; }
    } inside;
    using EntryPoint = typename host::HostEntryPoint<Result(Args...)>::Type;
    return reinterpret_cast<EntryPoint>(simhost::ExportedFunction(Id))(args..., version);
  }
};

// Replaces the installed host's module with one exporting the HostSide functions.
void RegisterHostSideModule(const std::string& name) {
  std::vector<platform::SimulatedExport> exports;
#define BRENVAR_HOST_SIDE_EXPORT(function, signature, fallback)          \
  exports.push_back({#function, reinterpret_cast<platform::ProcAddress>( \
                                    &HostSide<HostFunctionId::function, signature>::Call)});
  BRENVAR_HOST_FUNCTIONS(BRENVAR_HOST_SIDE_EXPORT)
#undef BRENVAR_HOST_SIDE_EXPORT
  platform::RegisterSimulatedModule(name, std::move(exports));
}

}  // namespace

void* operator new(std::size_t size) {
  if (allocationsBeforeFailure >= 0 && hostCallDepth == 0) {
    if (allocationsBeforeFailure == 0) {
      if (!allocationFailed) {
        allocationFailed = true;
        const simhost::SimulatedHost* current = simhost::SimulatedHost::Current();
        framesLoadedAtFailure = current == nullptr ? 0 : current->LoadedFrameCount();
      }
      throw std::bad_alloc();
    }
    --allocationsBeforeFailure;
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
// Not inlined, so that the compiler never pairs a call of operator new with the free inside.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A note ending at 256 before a rest reaching 1024: the 8th grid moves the boundary to 512, the quarter
// grid to 1024, which leaves the rest empty and removed.
constexpr char kOffGrid[] = R"(
  layers 1
  staff 1 slot 1
  selection slots 1 measures 1
  measure 1 staff 1 layer 0
    0 note 256 [1]
    256 rest 768
)";
constexpr char kOnEighths[] = R"(
  layers 1
  staff 1 slot 1
  selection slots 1 measures 1
  measure 1 staff 1 layer 0
    0 note 512 [1]
    512 rest 512 [0*] mark
)";
constexpr char kOnQuarters[] = R"(
  layers 1
  staff 1 slot 1
  selection slots 1 measures 1
  measure 1 staff 1 layer 0
    0 note 1024 [1]
)";

class FinaleExtensionInvokeTest : public SimHostFixture {};

TEST_F(FinaleExtensionInvokeTest, OnlyIndexOneAlignsOnQuarters) {
  const struct {
    int16_t index;
    const char* expected;
  } cases[] = {{1, kOnQuarters}, {0, kOnEighths}, {-1, kOnEighths}, {5, kOnEighths}, {257, kOnEighths}};
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << "index " << row.index);
    Install(kOffGrid);
    const RegionRecord selection = document().selection;
    EXPECT_EQ(FinaleExtensionInvoke(nullptr, row.index, &selection), 1);
    EXPECT_EQ(host().LoadedFrameCount(), 0);
    EXPECT_TRUE(DocumentIs(document(), row.expected));
    EXPECT_TRUE(ContractKept(host()));
  }
}

TEST_F(FinaleExtensionInvokeTest, ANullRegionWalksTheAllZeroRegionWithoutAskingForTheDocument) {
  Install(R"(
    layers 1
    staff 3 slot 0
    measure 0 staff 3 layer 0
      0 note 256 [1]
      256 rest 768
  )");
  EXPECT_EQ(FinaleExtensionInvoke(nullptr, 0, nullptr), 1);
  EXPECT_EQ(host().CountCalls(HostFunctionId::FX_GetCurrentEnigmaDocument), 0);
  EXPECT_THAT(host().DescribeCalls(HostFunctionId::FX_LoadTGF),
              ElementsAre("FX_LoadTGF(null, 0, 0, 0, 1) = frame#1"));
  EXPECT_TRUE(DocumentIs(document(), R"(
    layers 1
    staff 3 slot 0
    measure 0 staff 3 layer 0
      0 note 512 [1]
      512 rest 512 [0*] mark
  )"));
}

TEST_F(FinaleExtensionInvokeTest, WorksAfterTerminateWithoutLookingAnythingUpAgain) {
  Install(R"(
    layers 1
    staff 1 slot 1
    measure 1 staff 1 layer 0
      0 note 256 [1]
      256 rest 768
    measure 2 staff 1 layer 0
      0 note 256 [1]
      256 rest 768
  )");
  RegionRecord region = {.startListId = 0,
                         .startSlot = 1,
                         .startMeasure = 1,
                         .startPosition = 0,
                         .endListId = 0,
                         .endSlot = 1,
                         .endMeasure = 1,
                         .endPosition = 0x7FFFFFFF};
  EXPECT_EQ(FinaleExtensionInvoke(nullptr, 0, &region), 1);
  const size_t lookups = platform::SimulatedPlatformCalls().size();
  FinaleExtensionTerminate();

  region.startMeasure = region.endMeasure = 2;
  EXPECT_EQ(FinaleExtensionInvoke(nullptr, 0, &region), 1);
  EXPECT_EQ(platform::SimulatedPlatformCalls().size(), lookups);
  EXPECT_EQ(platform::CountSimulatedCalls(PlatformCall::Kind::GetModuleHandle, "FINALE.EXE"), 1);
  EXPECT_EQ(platform::CountSimulatedCalls(PlatformCall::Kind::GetModuleHandle, "FINDEMO.EXE"), 0);
  for (const char* name : host::kHostFunctionNames) {
    SCOPED_TRACE(name);
    EXPECT_LE(platform::CountSimulatedCalls(PlatformCall::Kind::GetProcAddress, name), 1);
  }
  EXPECT_EQ(document().Entries(1, 2, 0)[0].duration, 512);
}

// Every allocation count in turn, until an invocation runs through: whichever allocation of the plug-in
// fails, no exception leaves the entry point, the frames of the cell being handled go back to the host, and
// the result is 1. The host's module is registered once and warmed up, so that every lookup is cached
// before memory runs short.
TEST_F(FinaleExtensionInvokeTest, RunningOutOfMemoryStillFreesTheCellsFramesAndReturnsOne) {
  constexpr char kTwoCells[] = R"(
    layers 2
    staff 1 slot 1
    staff 2 slot 2
    selection slots 1-2 measures 1
    measure 1 staff 1 layer 0
      0 note 256 [1 2]
      256 rest 768
    measure 1 staff 2 layer 1
      0 note 256 [3]
      256 rest 768
  )";
  Install(kTwoCells);
  RegisterHostSideModule("FINALE.EXE");
  const RegionRecord selection = document().selection;
  ASSERT_EQ(FinaleExtensionInvoke(nullptr, 1, &selection), 1);
  ASSERT_TRUE(ContractKept(host()));

  int failuresWithFramesLoaded = 0;
  for (long allowed = 0;; ++allowed) {
    ASSERT_LT(allowed, 10000) << "every invocation ran out of memory";
    SCOPED_TRACE(testing::Message() << allowed << " allocations allowed");
    host().document() = ParseOrFail(kTwoCells);
    allocationFailed = false;
    allocationsBeforeFailure = allowed;
    const int32_t result = FinaleExtensionInvoke(nullptr, 1, &selection);
    allocationsBeforeFailure = -1;

    EXPECT_EQ(result, 1);
    EXPECT_EQ(host().LoadedFrameCount(), 0);
    EXPECT_TRUE(ContractKept(host()));
    if (!allocationFailed) break;
    if (framesLoadedAtFailure > 0) ++failuresWithFramesLoaded;
  }
  EXPECT_GT(failuresWithFramesLoaded, 0);
}

}  // namespace
