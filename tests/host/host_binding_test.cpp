// Tests of the lazy host-function binding over the simulated module table. Each case starts as the library
// does when it is loaded: no module registered, nothing looked up (the fixture's SetUp), whether ctest runs
// it in a process of its own or the whole program runs at once.
#include "host/host_binding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/host_binding_testing.h"
#include "host/simulated_modules.h"
#include "tests/host/binding_second_caller.h"

namespace {

using host::HostFunctionId;
using platform::PlatformCall;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the fake host functions received, per function.
struct FakeCall {
  // Calls add up here, while args and version are overwritten, so after several calls they
  // describe the latest one.
  int count = 0;
  std::vector<uintptr_t> args;
  uint32_t version = 0;
};
// Indexed by the numeric value of HostFunctionId, the same index that kHostFunctionNames and
// kFakes use; SetUp clears it between cases.
FakeCall fakeCalls[host::kHostFunctionCount];
// Shared by the fakes that return a 16-bit result. Cases set it to a value unlike the binding's
// defaults (0, or 4 for FX_GetMaxLayers), so the answer tells whether the host was reached.
int16_t fakeResult = 7;
// Its address is what matters: FakeFX_LoadTGF returns it, and the cases pass it on as the frame
// argument. The fakes don't read or write its contents.
host::EntryFrame fakeFrame;

// Called by each fake with its arguments flattened to integers in parameter order. The version
// word is kept apart from args, so a test can compare the caller's arguments on their own.
void Note(HostFunctionId id, std::vector<uintptr_t> args, uint32_t version) {
  FakeCall& call = fakeCalls[static_cast<int>(id)];
  ++call.count;
  call.args = std::move(args);
  call.version = version;
}

// Turns a pointer into an integer so that it fits in the same args vector as the 16-bit values.
uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Like the other fakes, takes the version word as a last parameter that callers of the binding
// don't pass themselves.
host::EntryFrame* FakeFX_LoadTGF(void* p, uint16_t slot, uint16_t measure, uint16_t layer, uint16_t flag,
                                 uint32_t v) {
  Note(HostFunctionId::FX_LoadTGF, {Address(p), slot, measure, layer, flag}, v);
  return &fakeFrame;
}
int16_t FakeFX_SaveTGF(host::EntryFrame* frame, uint32_t v) {
  Note(HostFunctionId::FX_SaveTGF, {Address(frame)}, v);
  return fakeResult;
}
int16_t FakeFX_DeleteEXENTRY(host::EntryFrame* frame, uint16_t index, uint16_t one, uint32_t v) {
  Note(HostFunctionId::FX_DeleteEXENTRY, {Address(frame), index, one}, v);
  return fakeResult;
}
// There is no result to check, so the record made by Note is the one sign that the call arrived.
void FakeFX_FreeTGF(host::EntryFrame* frame, uint32_t v) {
  Note(HostFunctionId::FX_FreeTGF, {Address(frame)}, v);
}
int16_t FakeFX_SlotToInst(uint16_t slot, uint16_t listId, uint32_t v) {
  Note(HostFunctionId::FX_SlotToInst, {slot, listId}, v);
  return fakeResult;
}
int16_t FakeFX_InstToSlot(uint16_t staff, uint16_t zero, uint32_t v) {
  Note(HostFunctionId::FX_InstToSlot, {staff, zero}, v);
  return fakeResult;
}
int16_t FakeFX_GetShowLayer(uint16_t layer, uint32_t v) {
  Note(HostFunctionId::FX_GetShowLayer, {layer}, v);
  return fakeResult;
}
int16_t FakeFX_GetCurrentEnigmaDocument(uint32_t v) {
  Note(HostFunctionId::FX_GetCurrentEnigmaDocument, {}, v);
  return fakeResult;
}
int16_t FakeFX_GetMaxLayers(uint32_t v) {
  Note(HostFunctionId::FX_GetMaxLayers, {}, v);
  return fakeResult;
}
// Records where the three buffers are and leaves them untouched, so a test can check the addresses
// passed but not a filled record.
int16_t FakeFX_GetCurERegions(void* a, void* b, host::RegionRecord* region, uint32_t v) {
  Note(HostFunctionId::FX_GetCurERegions, {Address(a), Address(b), Address(region)}, v);
  return fakeResult;
}

}  // namespace

// The fakes in the order of host/host_functions.h, each with the exact type the binding calls it through
// (inside namespace host, where the list's record types are named).
namespace host {
namespace {
// Built from the same macro list as the bindings, so entry i belongs to the function whose id is
// i. The static_cast to the exact entry point type makes a fake with a differing signature fail to
// compile; the reinterpret_cast alone would accept it and the mismatch would surface at the call.
const platform::ProcAddress kFakes[kHostFunctionCount] = {
#define BRENVAR_FAKE(name, signature, fallback) \
  reinterpret_cast<platform::ProcAddress>(static_cast<HostEntryPoint<signature>::Type>(&Fake##name)),
    BRENVAR_HOST_FUNCTIONS(BRENVAR_FAKE)
#undef BRENVAR_FAKE
};
}  // namespace
}  // namespace host

namespace {

const char* NameOf(HostFunctionId id) { return host::kHostFunctionNames[static_cast<int>(id)]; }

// Registers a module exporting every fake except those listed.
platform::ModuleHandle RegisterFakes(const std::string& name, std::vector<HostFunctionId> except = {}) {
  // Pairs name i with fake i. A function in except gets no export at all, rather than one with a
  // null address, so looking it up fails as it would in a host that lacks it.
  std::vector<platform::SimulatedExport> exports;
  for (int i = 0; i < host::kHostFunctionCount; ++i) {
    bool skipped = false;
    for (HostFunctionId id : except) skipped = skipped || static_cast<int>(id) == i;
    if (!skipped) exports.push_back({host::kHostFunctionNames[i], host::kFakes[i]});
  }
  return platform::RegisterSimulatedModule(name, std::move(exports));
}

// These have static storage so that their addresses stay the same between CallEveryBinding and the
// expected argument lists that name them.
host::RegionRecord region;
uint8_t scratch8[8];
uint8_t scratch24[24];

// One call of each binding, with arguments that tell them apart.
void CallEveryBinding() {
  // Neighbouring 16-bit arguments mostly differ (2, 3, 1), so swapped ones would show up in the
  // recorded args. The expected table in AppendsTheVersionWordAfterTheArguments repeats these
  // values and must change with them.
  host::FX_LoadTGF(nullptr, 2, 3, 1, 1);
  host::FX_SaveTGF(&fakeFrame);
  host::FX_DeleteEXENTRY(&fakeFrame, 5, 1);
  host::FX_FreeTGF(&fakeFrame);
  host::FX_SlotToInst(4, 9);
  host::FX_InstToSlot(6, 0);
  host::FX_GetShowLayer(2);
  host::FX_GetCurrentEnigmaDocument();
  host::FX_GetMaxLayers();
  host::FX_GetCurERegions(scratch8, scratch24, &region);
}

// Counts requests for the function's address by name, whether or not the module exports it; failed
// lookups count too.
int Lookups(HostFunctionId id) {
  return platform::CountSimulatedCalls(PlatformCall::Kind::GetProcAddress, NameOf(id));
}
int ModuleLookups(const char* name) {
  return platform::CountSimulatedCalls(PlatformCall::Kind::GetModuleHandle, name);
}
// Counts module requests under whatever name, so it also catches one for a module that no test
// thought to ask about.
int TotalModuleLookups() {
  int count = 0;
  for (const PlatformCall& call : platform::SimulatedPlatformCalls()) {
    count += call.kind == PlatformCall::Kind::GetModuleHandle ? 1 : 0;
  }
  return count;
}

// Flattens the log to "module X" and "proc Y" in call order, which lets a test compare the
// sequence as plain strings.
std::vector<std::string> PlatformCallTexts() {
  std::vector<std::string> texts;
  for (const PlatformCall& call : platform::SimulatedPlatformCalls()) {
    texts.push_back(call.kind == PlatformCall::Kind::GetModuleHandle ? "module " + call.name
                                                                     : "proc " + call.name);
  }
  return texts;
}

// Every case starts from a loaded library's state: no simulated module, no platform call, no lookup, no
// fake called, fakes answering 7.
class HostBinding : public ::testing::Test {
 protected:
  // The binding's cache outlives a single case when the whole program runs in one process. Without
  // the reset, a case would reuse addresses found by the previous one and its lookup counts would
  // be off.
  void SetUp() override {
    platform::ClearSimulatedModules();
    host::ResetHostBindingForTesting();
    for (FakeCall& call : fakeCalls) call = {};
    fakeResult = 7;
  }
  // Drops the registrations and cached addresses again, so that code run after the case doesn't
  // find its fakes.
  void TearDown() override {
    platform::ClearSimulatedModules();
    host::ResetHostBindingForTesting();
  }
};

TEST_F(HostBinding, LooksUpFinaleFirstAndNeverAsksForFindemo) {
  // Both modules are registered, so a count of 0 for the second shows that it was passed over
  // although it was available.
  const platform::ModuleHandle finale = RegisterFakes("FINALE.EXE");
  RegisterFakes("FINDEMO.EXE");
  EXPECT_THAT(platform::SimulatedPlatformCalls(), IsEmpty()) << "nothing is looked up before the first call";

  CallEveryBinding();

  EXPECT_EQ(ModuleLookups("FINALE.EXE"), 1);
  EXPECT_EQ(ModuleLookups("FINDEMO.EXE"), 0);
  const auto& calls = platform::SimulatedPlatformCalls();
  // One module request plus one address request per function. The assertion is fatal because
  // calls[0] is read next.
  ASSERT_EQ(calls.size(), 1u + host::kHostFunctionCount);
  EXPECT_EQ(calls[0].kind, PlatformCall::Kind::GetModuleHandle);
  for (size_t i = 1; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].name);
    EXPECT_EQ(calls[i].kind, PlatformCall::Kind::GetProcAddress);
    EXPECT_EQ(calls[i].module, finale);
  }
  for (int i = 0; i < host::kHostFunctionCount; ++i)
    EXPECT_EQ(fakeCalls[i].count, 1) << host::kHostFunctionNames[i];
}

TEST_F(HostBinding, TakesFindemoWhenFinaleIsAbsent) {
  const platform::ModuleHandle findemo = RegisterFakes("FINDEMO.EXE");
  // Differs from the default of 4, so the 9 below must come from the fake.
  fakeResult = 9;

  EXPECT_EQ(host::FX_GetMaxLayers(), 9);

  EXPECT_THAT(PlatformCallTexts(),
              ElementsAre("module FINALE.EXE", "module FINDEMO.EXE", "proc FX_GetMaxLayers"));
  // Entry 2 is the address request, after the two module requests; it must carry the handle of the
  // module found second.
  EXPECT_EQ(platform::SimulatedPlatformCalls()[2].module, findemo);
}

TEST_F(HostBinding, WithNeitherModuleAsksForModulesTwiceAndEachFunctionOnceWithANullHandle) {
  // Exports the full set of fakes under a name the binding doesn't ask for, so a stray call would
  // be counted.
  RegisterFakes("OTHERHOST.EXE");
  // A round makes 3 calls plus the 10 of CallEveryBinding. FX_GetMaxLayers is thus called 2 times
  // a round, 6 in total, and must still be looked up once.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(host::FX_GetMaxLayers(), 4);
    EXPECT_EQ(host::FX_LoadTGF(nullptr, 1, 1, 0, 1), nullptr);
    EXPECT_EQ(host::FX_SaveTGF(&fakeFrame), 0);
    CallEveryBinding();
  }

  // One request per module name over the whole test: finding neither module is remembered just as
  // a hit is.
  EXPECT_EQ(TotalModuleLookups(), 2);
  EXPECT_THAT(PlatformCallTexts(), ::testing::IsSupersetOf({"module FINALE.EXE", "module FINDEMO.EXE"}));
  EXPECT_EQ(PlatformCallTexts()[0], "module FINALE.EXE");
  EXPECT_EQ(PlatformCallTexts()[1], "module FINDEMO.EXE");
  for (int i = 0; i < host::kHostFunctionCount; ++i) {
    const auto id = static_cast<HostFunctionId>(i);
    SCOPED_TRACE(NameOf(id));
    EXPECT_EQ(Lookups(id), 1);
    EXPECT_EQ(fakeCalls[i].count, 0) << "a module by another name is never called";
  }
  // The address lookup still happens without a module, and the null handle it carries shows that
  // no other module stood in.
  for (const PlatformCall& call : platform::SimulatedPlatformCalls()) {
    if (call.kind == PlatformCall::Kind::GetProcAddress) {
      EXPECT_EQ(call.module, nullptr) << call.name;
    }
  }
}

// Each binding's answer when the host lacks the function, asked twice; none calls anything.
TEST_F(HostBinding, MissingFunctionsGiveTheirDefaults) {
  // The module exists but exports nothing, so the module lookup succeeds and the defaults come
  // from failed address lookups alone.
  platform::RegisterSimulatedModule("FINALE.EXE", {});
  host::RegionRecord sentinel = {};
  // A pattern of nonzero bytes makes even a write of zeros to the record visible to memcmp.
  std::memset(&sentinel, 0xAB, sizeof sentinel);
  host::RegionRecord filled = sentinel;
  struct Row {
    HostFunctionId id;
    std::function<bool()> givesDefault;
  };
  // The row for FX_FreeTGF has no result to compare; its comma expression yields true once the
  // call returns, leaving the lookup count as its real check.
  const Row rows[] = {
      {HostFunctionId::FX_LoadTGF, [] { return host::FX_LoadTGF(nullptr, 1, 1, 0, 1) == nullptr; }},
      {HostFunctionId::FX_SaveTGF, [] { return host::FX_SaveTGF(&fakeFrame) == 0; }},
      {HostFunctionId::FX_DeleteEXENTRY, [] { return host::FX_DeleteEXENTRY(&fakeFrame, 0, 1) == 0; }},
      {HostFunctionId::FX_FreeTGF, [] { return host::FX_FreeTGF(&fakeFrame), true; }},
      {HostFunctionId::FX_SlotToInst, [] { return host::FX_SlotToInst(1, 0) == 0; }},
      {HostFunctionId::FX_InstToSlot, [] { return host::FX_InstToSlot(1, 0) == 0; }},
      {HostFunctionId::FX_GetShowLayer, [] { return host::FX_GetShowLayer(0) == 0; }},
      {HostFunctionId::FX_GetCurrentEnigmaDocument, [] { return host::FX_GetCurrentEnigmaDocument() == 0; }},
      {HostFunctionId::FX_GetMaxLayers, [] { return host::FX_GetMaxLayers() == 4; }},
      // No call is made: the caller's record keeps whatever it held.
      {HostFunctionId::FX_GetCurERegions,
       [&] {
         return host::FX_GetCurERegions(scratch8, scratch24, &filled) == 0 &&
                std::memcmp(&filled, &sentinel, sizeof filled) == 0;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(NameOf(row.id));
    // The second, identical call takes the path where the failure is already cached; the count of
    // 1 shows that it didn't look again.
    EXPECT_TRUE(row.givesDefault());
    EXPECT_TRUE(row.givesDefault());
    EXPECT_EQ(Lookups(row.id), 1);
  }
}

TEST_F(HostBinding, AHostLackingOnlyShowLayerIsAskedForItOnceAndServesTheRest) {
  RegisterFakes("FINALE.EXE", {HostFunctionId::FX_GetShowLayer});
  // Unlike both defaults, 0 and 4, so a 3 proves that the functions the host does have are really
  // called.
  fakeResult = 3;

  EXPECT_EQ(host::FX_GetShowLayer(0), 0);
  // Taken after the first call, which has already made the module request and the failed address
  // request; the five calls that follow must leave the log at this length.
  const size_t callsAfterFirst = platform::SimulatedPlatformCalls().size();
  for (uint16_t layer = 0; layer < 5; ++layer) EXPECT_EQ(host::FX_GetShowLayer(layer), 0);

  EXPECT_EQ(platform::SimulatedPlatformCalls().size(), callsAfterFirst)
      << "a failed lookup is never repeated";
  EXPECT_EQ(Lookups(HostFunctionId::FX_GetShowLayer), 1);
  EXPECT_EQ(host::FX_GetMaxLayers(), 3);
  EXPECT_EQ(host::FX_SlotToInst(1, 0), 3);
  EXPECT_EQ(fakeCalls[static_cast<int>(HostFunctionId::FX_GetMaxLayers)].count, 1);
}

// Every call that reaches the host carries the caller's arguments in order, then 0x19000000.
TEST_F(HostBinding, AppendsTheVersionWordAfterTheArguments) {
  RegisterFakes("FINALE.EXE");
  CallEveryBinding();

  // Row i is compared with the record of function i, so the rows must keep the order of the host
  // function list. A null pointer is recorded as 0, and functions without arguments have an empty
  // row.
  const std::vector<uintptr_t> expected[] = {
      {0, 2, 3, 1, 1},
      {Address(&fakeFrame)},
      {Address(&fakeFrame), 5, 1},
      {Address(&fakeFrame)},
      {4, 9},
      {6, 0},
      {2},
      {},
      {},
      {Address(scratch8), Address(scratch24), Address(&region)},
  };
  for (int i = 0; i < host::kHostFunctionCount; ++i) {
    SCOPED_TRACE(host::kHostFunctionNames[i]);
    EXPECT_EQ(fakeCalls[i].count, 1);
    EXPECT_EQ(fakeCalls[i].args, expected[i]);
    // Written as a literal rather than through host::kHostCallVersion, so a changed constant fails
    // here.
    EXPECT_EQ(fakeCalls[i].version, 0x19000000u);
  }
}

// Arguments are passed on as unsigned 16-bit values: -1 arrives as 65535.
TEST_F(HostBinding, PassesSixteenBitArgumentsOnUnsigned) {
  RegisterFakes("FINALE.EXE");
  // Modulo 65536, -1 becomes 65535 and -2 becomes 65534; two different values also reveal a
  // swapped order.
  host::FX_SlotToInst(static_cast<uint16_t>(-1), static_cast<uint16_t>(-2));
  EXPECT_THAT(fakeCalls[static_cast<int>(HostFunctionId::FX_SlotToInst)].args, ElementsAre(65535, 65534));
}

TEST_F(HostBinding, WidensSignedSixteenBitResultsWithTheirSign) {
  RegisterFakes("FINALE.EXE");
  // The two ends of the signed range, plus -1 and 0. A result widened without its sign would turn
  // -1 into 65535 and -32768 into 32768.
  for (const int16_t value : {int16_t{-1}, int16_t{-32768}, int16_t{32767}, int16_t{0}}) {
    SCOPED_TRACE("host answers " + std::to_string(value));
    fakeResult = value;
    const int expected = value;
    // Storing the results as int does the widening under test. FX_LoadTGF and FX_FreeTGF are left
    // out because they return no 16-bit value.
    const int results[] = {
        host::FX_SaveTGF(&fakeFrame), host::FX_DeleteEXENTRY(&fakeFrame, 0, 1),
        host::FX_SlotToInst(1, 0),    host::FX_InstToSlot(1, 0),
        host::FX_GetShowLayer(0),     host::FX_GetCurrentEnigmaDocument(),
        host::FX_GetMaxLayers(),      host::FX_GetCurERegions(scratch8, scratch24, &region),
    };
    for (const int result : results) EXPECT_EQ(result, expected);
    // The same check for a 64-bit destination, where a lost sign would leave the upper bits clear.
    const int64_t wide = host::FX_SlotToInst(1, 0);
    EXPECT_EQ(wide, static_cast<int64_t>(value));
  }
}

// Calls from two translation units, through a copy of the binding and through ResolveHostFunction share one
// lookup per function; a second function has a cache of its own.
TEST_F(HostBinding, EachFunctionHasOneCacheSharedByEveryCaller) {
  RegisterFakes("FINALE.EXE");
  fakeResult = 2;

  EXPECT_EQ(host::FX_SlotToInst(1, 0), 2);
  EXPECT_EQ(SlotToInstFromSecondCaller(1, 0), 2);
  const auto copy = host::FX_SlotToInst;
  EXPECT_EQ(copy(1, 0), 2);
  // Hands back the cached address without calling it, which is why the count below is 3 and not 4.
  EXPECT_EQ(host::ResolveHostFunction(HostFunctionId::FX_SlotToInst),
            host::kFakes[static_cast<int>(HostFunctionId::FX_SlotToInst)]);
  EXPECT_EQ(Lookups(HostFunctionId::FX_SlotToInst), 1);
  EXPECT_EQ(fakeCalls[static_cast<int>(HostFunctionId::FX_SlotToInst)].count, 3);

  // Here the other translation unit calls first, so the sharing is checked in the opposite
  // direction too.
  EXPECT_EQ(MaxLayersFromSecondCaller(), 2);
  EXPECT_EQ(host::FX_GetMaxLayers(), 2);
  EXPECT_EQ(Lookups(HostFunctionId::FX_GetMaxLayers), 1);
  // Two functions were resolved, yet the module was requested once: its handle is cached apart
  // from the functions' addresses.
  EXPECT_EQ(TotalModuleLookups(), 1);
}

TEST_F(HostBinding, AModuleLoadedAfterTheFirstCallIsNeverSeen) {
  // With nothing registered, this first call fixes both the missing module and the missing
  // function in the cache; the registration that follows comes too late for either.
  EXPECT_EQ(host::FX_GetMaxLayers(), 4);
  RegisterFakes("FINALE.EXE");
  fakeResult = 11;

  EXPECT_EQ(host::FX_GetMaxLayers(), 4);
  EXPECT_EQ(host::FX_SlotToInst(1, 0), 0) << "a function first called now is looked up in the null module";
  // Both requests, one per module name, belong to the first call; FX_SlotToInst added an address
  // lookup but no module request.
  EXPECT_EQ(TotalModuleLookups(), 2);
  for (const FakeCall& call : fakeCalls) EXPECT_EQ(call.count, 0);
}

// The test seam, not the plug-in: after a reset the module and each function are looked up again.
TEST_F(HostBinding, ResetForTestingForgetsEveryLookup) {
  platform::RegisterSimulatedModule("FINALE.EXE", {});
  EXPECT_EQ(host::FX_GetMaxLayers(), 4);
  // The function is now exported, but the miss cached by the first call still gives 4 until the
  // reset.
  RegisterFakes("FINALE.EXE");
  fakeResult = 12;
  EXPECT_EQ(host::FX_GetMaxLayers(), 4);

  host::ResetHostBindingForTesting();

  EXPECT_EQ(host::FX_GetMaxLayers(), 12);
  // One request before the reset and one after it; the repeated call in between made none.
  EXPECT_EQ(ModuleLookups("FINALE.EXE"), 2);
  EXPECT_EQ(Lookups(HostFunctionId::FX_GetMaxLayers), 2);
}

}  // namespace

// A run made before a loop shares the binding's cache: made first, it is the one lookup; its calls reach
// the host with the version word; a run of a function the host lacks gives the default and calls nothing;
// a later run and the plain binding look up nothing more.
TEST_F(HostBinding, ARunOfCallsResolvesOnceAndSharesTheCache) {
  RegisterFakes("FINALE.EXE", {HostFunctionId::FX_GetShowLayer});
  fakeResult = 3;

  // Constructing the run does the lookup, as the count of 1 before the first call shows; the loop
  // then calls through the address already found.
  const host::HostFunctionRun<HostFunctionId::FX_SlotToInst> slotToInst;
  EXPECT_EQ(Lookups(HostFunctionId::FX_SlotToInst), 1);
  for (uint16_t slot = 0; slot < 5; ++slot) EXPECT_EQ(slotToInst(slot, 9), 3);
  // A reference to the live record, so it reflects the five calls above: the last slot is 4, hence
  // the arguments 4 and 9.
  const FakeCall& calls = fakeCalls[static_cast<int>(HostFunctionId::FX_SlotToInst)];
  EXPECT_EQ(calls.count, 5);
  EXPECT_THAT(calls.args, ElementsAre(4, 9));
  EXPECT_EQ(calls.version, host::kHostCallVersion);

  // The run can be built and called although the lookup fails; it answers with the same default as
  // the plain binding.
  const host::HostFunctionRun<HostFunctionId::FX_GetShowLayer> showLayer;
  EXPECT_EQ(showLayer(0), 0);
  EXPECT_EQ(host::FX_GetShowLayer(1), 0);
  EXPECT_EQ(fakeCalls[static_cast<int>(HostFunctionId::FX_GetShowLayer)].count, 0);

  // Built after the function was resolved, so it takes the cached address and the lookup count
  // stays at 1.
  const host::HostFunctionRun<HostFunctionId::FX_SlotToInst> again;
  EXPECT_EQ(again(1, 2), 3);
  EXPECT_EQ(host::FX_SlotToInst(1, 2), 3);
  EXPECT_EQ(Lookups(HostFunctionId::FX_SlotToInst), 1);
  EXPECT_EQ(Lookups(HostFunctionId::FX_GetShowLayer), 1);
  EXPECT_EQ(TotalModuleLookups(), 1);
}
