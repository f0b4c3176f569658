// The process's peak resident memory so far: VmHWM of /proc/self/status on Linux, PeakWorkingSetSize on
// Windows. Used by the host program's --repeat and by the soak test to show that memory stays flat.
#pragma once

#include <cstdint>

namespace simhost {

// Bytes; 0 when the system does not say.
uint64_t PeakResidentBytes();

}  // namespace simhost
