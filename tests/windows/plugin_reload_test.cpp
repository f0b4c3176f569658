// Loads and frees the real brenvar64.fxt many times in one process, invoking both commands on a small
// document between load and unload, as a host that loads plug-ins on demand does, and fails when the
// process keeps anything of it: heap, committed memory, handles or threads. ctest runs it under Wine, as
// FINALE.EXE so that the plug-in finds the ten host functions this program exports.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "simhost/document_text.h"
#include "simhost/plugin_library.h"
#include "simhost/simulated_host.h"

namespace {

// Both commands change it: a note to lengthen into a rest, a zero rest to delete, ids to repair, a second
// staff at a slot that is not its number.
constexpr char kDocument[] = R"(
layers 4
shown 0 1
selection slots 1-2 measures 1-2
staff 1 slot 2
staff 2 slot 1
measure 1 staff 1 layer 0
  0 note 256 [1]
  256 rest 256
  512 note 341 [3 0 7]
  853 rest 683
  1536 rest 0
measure 1 staff 1 layer 1
  0 note 768 [0 0]
  768 rest 256
measure 2 staff 2 layer 0
  0 note 1536 [2 2]
  1536 rest 512
)";

constexpr int kWarmUpCycles = 10;
// Growth allowed per cycle after the warm-up. The runtime's exception pool alone was 74,752 bytes a cycle.
constexpr int64_t kHeapBytesPerCycle = 8;
constexpr int64_t kCommittedBytesPerCycle = 8;
// Committed memory moves in pages; one heap page more or less is no leak.
constexpr int64_t kCommittedSlack = 64 * 1024;

// What the process holds at one moment.
struct Usage {
  int64_t heapInUse = 0;  // bytes of busy blocks in every heap of the process
  int64_t committed = 0;  // bytes of committed private pages
  int64_t handles = 0;
  int64_t threads = 0;
};

int64_t HeapInUse() {
  std::vector<HANDLE> heaps(::GetProcessHeaps(0, nullptr) + 16);
  heaps.resize(::GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
  int64_t busy = 0;
  for (HANDLE heap : heaps) {
    if (!::HeapLock(heap)) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (::HeapWalk(heap, &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) busy += entry.cbData;
    }
    ::HeapUnlock(heap);
  }
  return busy;
}

int64_t CommittedPrivateBytes() {
  int64_t committed = 0;
  MEMORY_BASIC_INFORMATION region{};
  for (const char* address = nullptr; ::VirtualQuery(address, &region, sizeof region) != 0;) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) committed += region.RegionSize;
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return committed;
}

// Wine answers GetProcessHandleCount with 0, so the handles are counted by asking about every handle value
// a process of this size uses (multiples of 4).
int64_t HandleCount() {
  DWORD count = 0;
  if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count != 0) return count;
  constexpr uintptr_t kLastHandleValue = 0x10000;
  for (uintptr_t value = 4; value <= kLastHandleValue; value += 4) {
    DWORD flags = 0;
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

int64_t ThreadCount() {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int64_t count = 0;
  THREADENTRY32 thread{};
  thread.dwSize = sizeof thread;
  for (BOOL more = ::Thread32First(snapshot, &thread); more; more = ::Thread32Next(snapshot, &thread)) {
    if (thread.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
  }
  ::CloseHandle(snapshot);
  return count;
}

Usage Measure() {
  Usage usage;
  usage.heapInUse = HeapInUse();
  usage.committed = CommittedPrivateBytes();
  usage.handles = HandleCount();
  usage.threads = ThreadCount();
  return usage;
}

// One load, the host's calls of a session (init, both enumerations, both commands, terminate) and one
// unload. Empty when all went as it should; else what went wrong. The first cycle's documents are kept in
// *expected, and every later cycle must give the same.
std::string Cycle(const std::string& path, const simhost::Document& document,
                  std::vector<simhost::Document>* expected) {
  std::string error;
  {
    simhost::PluginLibrary plugin;
    if (!plugin.Load(path, &error)) return error;
    uint32_t flags = 0;
    if (plugin.init(nullptr, &flags) != 1) return "FinaleExtensionInit failed";
    ExtensionInfo info{};
    ExtensionInfoUtf16 infoUtf16{};
    for (int16_t command = 0; command < 2; ++command) {
      if (plugin.enumerate(nullptr, command, &info) != 1 ||
          plugin.enumerateUtf16(nullptr, command, &infoUtf16) != 1) {
        return "command " + std::to_string(command) + " not described";
      }
      simhost::SimulatedHost host(document);
      host.Install();
      const host::RegionRecord region = document.selection;
      const int32_t result = host.Invoke(plugin, command, &region);
      const std::vector<std::string> violations = host.Violations();
      host.Uninstall();
      if (result != 1) return "command " + std::to_string(command) + " returned " + std::to_string(result);
      if (!violations.empty()) return "command " + std::to_string(command) + ": " + violations.front();
      if (expected->size() <= static_cast<size_t>(command)) expected->push_back(host.document());
      if (!(host.document() == (*expected)[command])) {
        return "command " + std::to_string(command) + " gave another document than the first time";
      }
    }
    plugin.terminate();
  }
  if (::GetModuleHandleA("brenvar64.fxt") != nullptr) return "brenvar64.fxt still loaded after FreeLibrary";
  return {};
}

void Print(const char* when, const Usage& usage) {
  std::printf("%-22s heap in use %lld bytes, committed %lld bytes, %lld handles, %lld threads\n", when,
              static_cast<long long>(usage.heapInUse), static_cast<long long>(usage.committed),
              static_cast<long long>(usage.handles), static_cast<long long>(usage.threads));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::printf("usage: plugin_reload_test PATH-TO-brenvar64.fxt [CYCLES]\n");
    return 2;
  }
  const std::string path = argv[1];
  const int cycles = argc == 3 ? std::atoi(argv[2]) : 1000;
  if (cycles <= kWarmUpCycles) {
    std::printf("CYCLES must be more than the %d of the warm-up\n", kWarmUpCycles);
    return 2;
  }
  const simhost::Parsed<simhost::Document> document = simhost::ParseDocument(kDocument);
  if (!document.value) {
    std::printf("the document does not parse: %s\n", document.error.c_str());
    return 2;
  }

  std::vector<simhost::Document> expected;
  const Usage first = Measure();
  Usage warm;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    const std::string error = Cycle(path, *document.value, &expected);
    if (!error.empty()) {
      std::printf("FAILED in cycle %d: %s\n", cycle, error.c_str());
      return 1;
    }
    if (cycle == kWarmUpCycles) warm = Measure();
  }
  const Usage last = Measure();
  Print("before the first load:", first);
  Print("after the warm-up:", warm);
  Print("at the end:", last);

  const int64_t measured = cycles - kWarmUpCycles;
  const int64_t heapGrowth = last.heapInUse - warm.heapInUse;
  const int64_t committedGrowth = last.committed - warm.committed;
  std::printf("%d cycles; over the last %lld: heap %+lld bytes (%.1f a cycle), committed %+lld bytes\n",
              cycles, static_cast<long long>(measured), static_cast<long long>(heapGrowth),
              static_cast<double>(heapGrowth) / static_cast<double>(measured),
              static_cast<long long>(committedGrowth));

  int failed = 0;
  auto check = [&failed](bool ok, const char* what) {
    if (!ok) {
      ++failed;
      std::printf("FAILED: %s\n", what);
    }
  };
  check(heapGrowth <= kHeapBytesPerCycle * measured, "the heap in use grows with every reload");
  check(committedGrowth <= kCommittedBytesPerCycle * measured + kCommittedSlack,
        "committed memory grows with every reload");
  check(last.handles <= warm.handles, "a handle stays behind after an unload");
  check(last.threads <= warm.threads, "a thread stays behind after an unload");
  check(warm.handles <= first.handles && warm.threads <= first.threads,
        "the first loads left handles or threads");
  std::printf("%s\n", failed == 0 ? "nothing left behind" : "the plug-in leaves something behind");
  std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}
