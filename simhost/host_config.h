// How a simulated host behaves in one test: its module name, the functions it lacks, the loads and saves
// that fail, and whether it records and checks calls. Used by simhost::SimulatedHost and its tests.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "host/host_functions.h"
#include "simhost/document.h"

namespace simhost {

// Bit of HostConfig::missingFunctions for one host function (the order of host/host_functions.h).
constexpr uint32_t FunctionBit(host::HostFunctionId id) { return 1u << static_cast<int>(id); }
inline constexpr uint32_t kAllHostFunctions = (1u << host::kHostFunctionCount) - 1;

struct HostConfig {
  // The module file name the plug-in finds the host by (natively; on Windows it is the program's file name):
  // "FINALE.EXE", "FINDEMO.EXE", or any other name, which the plug-in does not look for.
  std::string moduleName = "FINALE.EXE";
  // Host functions the module does not export, as FunctionBit()s (natively; on Windows the .def decides).
  uint32_t missingFunctions = 0;
  // Install() registers the module and forgets the binding's lookups (host::ResetHostBindingForTesting), so
  // that the plug-in meets this host afresh. Off: the earlier host's module and every lookup stay (its name
  // and missing functions included), and only the document and answers behind the exports change.
  bool resetBinding = true;

  // Keep the call log. Off for benchmarks: no call then allocates anything.
  bool recordCalls = true;
  // With recordCalls on, log only the calls that take or give a frame (FX_LoadTGF, FX_SaveTGF,
  // FX_DeleteEXENTRY, FX_FreeTGF): all that the fuzz target's invariants read, without the one
  // FX_SlotToInst per entry.
  bool recordFrameCallsOnly = false;
  // Run the contract checker. Off for benchmarks; frames are then pooled and reused, and nothing the
  // plug-in passes is verified.
  bool checkContract = true;
  // With checking on, FX_DeleteEXENTRY moves the remaining records to fresh memory and keeps the old block
  // poisoned, so that a pointer kept across a deletion reads garbage and a write through it is reported.
  bool relocateOnDelete = true;

  // Layers whose FX_LoadTGF gives null.
  std::set<LayerKey> failingLoads;
  // FX_SaveTGF gives 0 and stores nothing, for every frame or for these layers.
  bool failAllSaves = false;
  std::set<LayerKey> failingSaves;
};

}  // namespace simhost
