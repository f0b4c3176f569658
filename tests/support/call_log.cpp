// Call log views; see tests/support/call_log.h.
#include "tests/support/call_log.h"

#include <algorithm>

// Picks parts of the host's call log for tests to compare, in call order and without changing the
// log. CallsOf starts at a given call index and describes the calls of the wanted functions; an
// index past the end gives an empty list.
std::vector<std::string> CallsOf(const simhost::SimulatedHost& host,
                                 std::initializer_list<host::HostFunctionId> functions, size_t from) {
  std::vector<std::string> lines;
  const std::vector<simhost::HostCall>& calls = host.calls();
  for (size_t i = from; i < calls.size(); ++i) {
    if (std::find(functions.begin(), functions.end(), calls[i].function) != functions.end())
      lines.push_back(simhost::Describe(calls[i]));
  }
  return lines;
}

std::vector<int> LoadedLayers(const simhost::SimulatedHost& host) {
  std::vector<int> layers;
  for (const simhost::HostCall& call : host.calls()) {
    // Arguments count from 0: null, slot, measure, layer, load flag, so the layer is args[3].
    if (call.function == host::HostFunctionId::FX_LoadTGF) layers.push_back(static_cast<int>(call.args[3]));
  }
  return layers;
}
