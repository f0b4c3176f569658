// Views of the simulated host's call log: the calls of a few functions in call order, and the layers that
// FX_LoadTGF was asked for. Used by the tests of the cell, the browser and the invocation.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "host/host_functions.h"
#include "simhost/simulated_host.h"

// The readable form of every logged call of one of these functions, from call number `from` (0: the first).
std::vector<std::string> CallsOf(const simhost::SimulatedHost& host,
                                 std::initializer_list<host::HostFunctionId> functions, size_t from = 0);

// The layer argument of every FX_LoadTGF in the log, in call order.
std::vector<int> LoadedLayers(const simhost::SimulatedHost& host);
