// One call that the plug-in made of a host function, as the simulated host's call log keeps it, and its
// readable form ("FX_LoadTGF(null, 2, 3, 0, 1) = frame#1"). Used by tests that check the order and the
// arguments of host calls.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/host_functions.h"

namespace simhost {

struct HostCall {
  host::HostFunctionId function{};
  // The arguments before the version word, in order: 16-bit values as they came, addresses as integers.
  std::array<uintptr_t, 5> args{};
  int argCount = 0;
  uint32_t version = 0;
  int64_t result = 0;  // the answer given; a frame as its address; 0 for FX_FreeTGF
  // Serial number (from 1, in load order) of the frame passed in or handed out; 0 when none or unknown.
  int frame = 0;
};

// "FX_SlotToInst(2, 0) = 1". Frames read "frame#N" ("frame?" when unknown), other addresses "null" or
// "ptr"; FX_FreeTGF has no "= ". A version word other than kHostCallVersion is added as " version=0x...".
std::string Describe(const HostCall& call);

}  // namespace simhost
