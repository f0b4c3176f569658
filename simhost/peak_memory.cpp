// PeakResidentBytes; see simhost/peak_memory.h.
#include "simhost/peak_memory.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>
#else
#include <cstdio>
#include <cstring>
#endif

namespace simhost {

// Reads the process counters on Windows and scans the kernel's status text elsewhere.
uint64_t PeakResidentBytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
#else
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    // The text after the six-character label starts with blanks, which %llu skips: "VmHWM: 2048
    // kB" gives kib 2048, returned as 2097152 bytes. Without a match kib stays 0.
    if (std::strncmp(line, "VmHWM:", 6) == 0 && std::sscanf(line + 6, "%llu", &kib) == 1) break;
  }
  std::fclose(status);
  return kib * 1024;
#endif
}

}  // namespace simhost
