// Instructions per entry under callgrind, for the benchmark's summary: the benchmark program runs itself
// under valgrind in its --only mode, once per runner and workload, and reads callgrind's totals. Used by
// bench_main.cpp.
#pragma once

#include <string>

namespace bench {

// The instructions of one instrumented invocation (`program --only runner --size size`, which counts only
// between CALLGRIND_START and CALLGRIND_STOP) divided by the entries it reports; negative, with the reason
// on stderr, when valgrind or the run fails.
double InstructionsPerEntry(const std::string& program, const std::string& runner, const std::string& size);

// True when valgrind can be started.
bool HaveValgrind();

}  // namespace bench
