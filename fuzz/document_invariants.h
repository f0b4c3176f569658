// What must hold after any invocation of the plug-in over a simulated document, beside the contract checker:
// durations, positions, note ids and host bytes compared before and after per entry, and every frame freed
// exactly once. Used by the document fuzz target and by the reliability tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simhost/document.h"
#include "simhost/simulated_host.h"

namespace fuzzing {

// One message per broken invariant (empty when all hold). `before` is the document the host was given;
// `host` has made the invocation with its call log on (the frame calls at least: HostConfig's
// recordFrameCallsOnly) and holds the document after it. `commandIndex`
// gives the grid (1: 1024 units, else 512). The host's own entry host bytes must be the derived ones
// (simhost/host_bytes.h), which name each record's index before the invocation.
std::vector<std::string> CheckInvocation(const simhost::Document& before, simhost::SimulatedHost& host,
                                         int16_t commandIndex);

// The checker's violations that a host without FX_FreeTGF causes by itself (frames it never gets back)
// are left out; every other one is returned.
std::vector<std::string> UnexpectedViolations(simhost::SimulatedHost& host);

}  // namespace fuzzing
