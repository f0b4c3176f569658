// The benchmark program: FinaleExtensionInvoke over the workloads in the native simulated host against two
// floors (the plain one, bench/floor.h, and the one that holds the plug-in's own host conversation,
// bench/conversation_floor.h), with host calls, heap allocations and peak live bytes per invocation, then
// the instructions per entry of all three under callgrind; and, with --only, one invocation under
// callgrind's instrumentation, which the callgrind step (and scripts/callgrind) runs.
//
//   brenvar-bench [--sizes=1000,100000] [--zero-rests=1000,32767] [--warm] [--callgrind=100000,...]
//                 [--no-callgrind] [benchmark flags]               the timed run, its summary, the counts
//   brenvar-bench --callgrind-only [--callgrind=...]              the instruction counts alone
//   brenvar-bench --only plugin|conversation|floor --size N|worst|zero-rests:N   one instrumented invocation
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/conversation_floor.h"
#include "bench/floor.h"
#include "bench/instruction_counts.h"
#include "bench/workload.h"
#include "plugin/entry_points.h"
#include "simhost/simulated_host.h"

namespace {

using bench::Workload;
using host::HostFunctionId;

enum class Runner { Plugin, Conversation, Floor };
// The order matters: TimeOnce needs the plug-in's document before it can compare a floor's, and
// PrintInstructionCounts reads its results as index 0 plug-in, 1 conversation, 2 floor.
constexpr Runner kRunners[] = {Runner::Plugin, Runner::Conversation, Runner::Floor};
// These names serve three purposes: the values --only accepts, the second half of each figures
// key, and the argument PrintInstructionCounts passes on for each counted run. A rename changes
// the command line too.
const char* RunnerName(Runner runner) {
  switch (runner) {
    case Runner::Plugin:
      return "plugin";
    case Runner::Conversation:
      return "conversation";
    case Runner::Floor:
      return "floor";
  }
  return "?";
}

// The host as a real one would run: no call log, no contract checks.
simhost::HostConfig BenchConfig() {
  simhost::HostConfig config;
  config.recordCalls = false;
  config.checkContract = false;
  return config;
}

// Runs the bare command, with no restore or Install, so that callers can put a clock, a counter or
// callgrind around this call alone. The plug-in takes the command index itself; the floors take it
// as a flag, where index 1 means the 1024-unit grid and any other index the 512-unit one.
void RunOnce(Runner runner, const host::RegionRecord& region) {
  switch (runner) {
    case Runner::Plugin:
      FinaleExtensionInvoke(nullptr, bench::kCommandIndex, &region);
      break;
    case Runner::Conversation:
      bench::RunSameConversationFloor(&region, bench::kCommandIndex == 1);
      break;
    case Runner::Floor:
      bench::RunFloor(region, bench::kCommandIndex == 1);
      break;
  }
}

// One workload with its host; the host's document is restored before every invocation.
struct Case {
  // Must stay the first member: members are initialised in declaration order, and both host and
  // region are built from workload.document.
  Workload workload;
  std::unique_ptr<simhost::SimulatedHost> host;
  host::RegionRecord region{};

  // The region is the document's selection copied at construction, so every runner gets the same
  // one.
  explicit Case(Workload w)
      : workload(std::move(w)),
        host(std::make_unique<simhost::SimulatedHost>(workload.document, BenchConfig())),
        region(workload.document.selection) {}

  // A complete untimed invocation, used as the warm-up. Measure and TimeInvocation write the same
  // steps out so that they can measure RunOnce without the restore before it and EndInvocation
  // after it.
  void Invoke(Runner runner) {
    bench::RestoreDocument(workload.document, host->document());
    host->Install();
    RunOnce(runner, region);
    host->EndInvocation();
  }
};

// What is known of one workload under one runner. Measure fills the counts, Timed or TimeOnce adds
// the times. A workload marked timedOnce skips Measure, so counted stays false and the summary
// prints dashes for it.
struct Figures {
  bool counted = false;  // the untimed runs below were made
  double callsPerEntry[host::kHostFunctionCount] = {};
  double callsTotalPerEntry = 0;
  double allocationsPerEntry = 0;
  double bytesPerEntry = 0;
  int64_t peakLiveBytes = 0;
  std::vector<double> nsPerEntry;  // one per timed invocation
};

// A std::map keeps references to its values valid while other keys are inserted; Timed and
// PrintSummary rely on that when they hold Figures references across further lookups. Looking up
// an unknown key creates empty figures, which print as zeros.
std::map<std::string, Figures> figures;  // by "<workload>/<runner>"

// Each timed invocation starts with the document out of the caches, as a command on a document the user
// has been editing would, so that a small document is not measured hot from its restore. --warm keeps it.
bool evictCaches = true;
std::vector<unsigned char> evictionBuffer;  // larger than the last-level cache

// Runs after the document is restored and before the clock starts. Restoring touches the document,
// so evicting first would leave it warm again.
void EvictCaches() {
  if (!evictCaches) return;
  // Filled on first use, so a run with --warm never pays for the 64 MiB.
  if (evictionBuffer.empty()) evictionBuffer.assign(size_t{64} << 20, 0);
  // One write for every 64 bytes, the usual cache line: 67,108,864 / 64 = 1,048,576 writes touch
  // the whole buffer. The bytes are unsigned, so wrapping past 255 does no harm.
  for (size_t i = 0; i < evictionBuffer.size(); i += 64) ++evictionBuffer[i];
  // A compiler barrier, so that increments whose values nobody reads are still carried out.
  benchmark::ClobberMemory();
}
std::string Key(const Workload& w, Runner runner) { return w.name + "/" + RunnerName(runner); }

// Reports a difference on stderr and returns false. The record-by-record diff is printed only up
// to 2000 entries; larger workloads get just a note.
bool SameAsPlugin(const Workload& workload, Runner runner, const simhost::Document& plugin,
                  const simhost::Document& other) {
  if (other == plugin) return true;
  std::fprintf(
      stderr, "%s: the %s floor's document differs from the plug-in's:\n%s", workload.name.c_str(),
      RunnerName(runner),
      workload.entries <= 2000 ? simhost::DiffDocuments(plugin, other).c_str() : "(too large to show)\n");
  return false;
}

// The result documents of plug-in and floors must be the same before anything is timed; the plug-in's run
// is also checked against the host's contract.
bool SameResult(const Workload& workload) {
  simhost::SimulatedHost checked(workload.document);
  // The contract checks stay at the host's own setting here, unlike in BenchConfig; only the call
  // log is turned off, since this run needs no counts.
  checked.config().recordCalls = false;
  checked.Install();
  checked.Invoke(bench::kCommandIndex);
  const std::vector<std::string> violations = checked.Violations();
  if (!violations.empty()) {
    std::fprintf(stderr, "%s: the plug-in broke the host's contract: %s\n", workload.name.c_str(),
                 violations.front().c_str());
    return false;
  }
  // Each floor starts from the workload's untouched document on a host of its own, while the
  // checked host keeps the plug-in's result for both comparisons.
  for (Runner runner : {Runner::Conversation, Runner::Floor}) {
    simhost::SimulatedHost floor(workload.document, BenchConfig());
    floor.Install();
    RunOnce(runner, workload.document.selection);
    floor.EndInvocation();
    if (!SameAsPlugin(workload, runner, checked.document(), floor.document())) return false;
  }
  return true;
}

// Untimed: the host calls of one invocation (log on), then the heap of one invocation after a warm-up one.
void Measure(Case& c, Runner runner) {
  Figures& f = figures[Key(c.workload, runner)];
  f.counted = true;
  const double entries = static_cast<double>(c.workload.entries);
  {
    // A host of its own, so that the log's storage goes with it.
    simhost::HostConfig config = BenchConfig();
    // The log is on for this host only. The heap figures below come from the case's own host, so
    // the log's allocations do not enter them.
    config.recordCalls = true;
    simhost::SimulatedHost logged(c.workload.document, config);
    logged.Install();
    RunOnce(runner, c.region);
    logged.EndInvocation();
    for (int i = 0; i < host::kHostFunctionCount; ++i) {
      // Divided by the workload's entries: 2500 calls over 1000 entries are stored as 2.5.
      f.callsPerEntry[i] = logged.CountCalls(static_cast<HostFunctionId>(i)) / entries;
      f.callsTotalPerEntry += f.callsPerEntry[i];
    }
  }

  // A warm-up invocation first, so that the host's frame pool has grown; then the counted one.
  c.Invoke(runner);
  // The restore and Install come before counting starts, and EndInvocation after it stops, so the
  // heap figures cover the invocation alone. What the host allocates while serving the calls is
  // included, because the counter sits in the global operator new.
  bench::RestoreDocument(c.workload.document, c.host->document());
  c.host->Install();
  bench::StartAllocCounting();
  RunOnce(runner, c.region);
  const bench::AllocStats stats = bench::StopAllocCounting();
  c.host->EndInvocation();
  f.allocationsPerEntry = stats.allocations / entries;
  f.bytesPerEntry = stats.bytes / entries;
  // Bytes for the whole invocation, not divided by entries like the figures above.
  f.peakLiveBytes = stats.peakLive;
}

// The same conversation: as many calls of every function as the plug-in made.
bool SameCallCounts(const Workload& workload) {
  const Figures& p = figures[Key(workload, Runner::Plugin)];
  const Figures& q = figures[Key(workload, Runner::Conversation)];
  for (int i = 0; i < host::kHostFunctionCount; ++i) {
    // Comparing doubles exactly works here: both sides are whole counts divided by the same number
    // of entries, so equal counts give identical values.
    if (p.callsPerEntry[i] == q.callsPerEntry[i]) continue;
    std::fprintf(stderr, "%s: the plug-in calls %s %.4f times per entry, the same-conversation floor %.4f\n",
                 workload.name.c_str(), host::kHostFunctionNames[i], p.callsPerEntry[i], q.callsPerEntry[i]);
    return false;
  }
  return true;
}

// Seconds for one invocation. The caller must have installed the case's host; the restore, the
// eviction and EndInvocation all fall outside the two clock readings.
double TimeInvocation(Case& c, Runner runner) {
  bench::RestoreDocument(c.workload.document, c.host->document());
  EvictCaches();
  const auto start = std::chrono::steady_clock::now();
  RunOnce(runner, c.region);
  const auto stop = std::chrono::steady_clock::now();
  c.host->EndInvocation();
  return std::chrono::duration<double>(stop - start).count();
}

// A workload timed once: each runner's one invocation, whose documents must agree.
bool TimeOnce(Case& c) {
  simhost::Document plugin;
  for (Runner runner : kRunners) {
    c.host->Install();
    const double seconds = TimeInvocation(c, runner);
    figures[Key(c.workload, runner)].nsPerEntry.push_back(seconds * 1e9 / c.workload.entries);
    std::printf("%s/%s: %.3f s\n", c.workload.name.c_str(), RunnerName(runner), seconds);
    if (runner == Runner::Plugin) {
      // A copy, because the host's document is restored for the next runner before the comparison
      // is made.
      plugin = c.host->document();
    } else if (!SameAsPlugin(c.workload, runner, plugin, c.host->document())) {
      return false;
    }
  }
  return true;
}

// The benchmark body. It runs once for each repetition, and every repetition appends to the same
// nsPerEntry, so the summary's median is over single invocations and not over the library's
// aggregates.
void Timed(benchmark::State& state, Case* c, Runner runner) {
  Figures& f = figures[Key(c->workload, runner)];
  c->host->Install();
  const double entries = static_cast<double>(c->workload.entries);
  for (auto _ : state) {
    const double seconds = TimeInvocation(*c, runner);
    // Goes with UseManualTime at registration: the library sees only the measured seconds, not the
    // restore and eviction that take up much of each iteration.
    state.SetIterationTime(seconds);
    f.nsPerEntry.push_back(seconds * 1e9 / entries);
  }
  state.SetItemsProcessed(state.iterations() * c->workload.entries);
  // The rate is entries times iterations per second, and kInvert turns it into seconds per entry.
  // With 1000 entries and 100 iterations in 0.001 s, the rate is 1e8 and the counter 1e-8 s, which
  // is 10 ns.
  state.counters["ns/entry"] = benchmark::Counter(
      entries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Takes a copy, so sorting leaves the caller's samples in order. {30, 10, 20, 40} sorts to 10, 20,
// 30, 40 and gives (20 + 30) / 2 = 25. No samples give 0, as when a benchmark filter leaves a
// workload out.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A missing time arrives here as 0, so the column shows 0.00 instead of a division by zero.
double Ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

void PrintSummary(const std::vector<std::unique_ptr<Case>>& cases) {
  std::printf(
      "\nSummary (medians of every timed invocation; command %d, host recording and checks off, %s)\n"
      "conv: the floor that holds the plug-in's host conversation; floor: the plain floor; plugin ms: one "
      "invocation\n",
      bench::kCommandIndex, evictCaches ? "caches evicted before each" : "document warm");
  std::printf("%-16s %9s %10s %10s %10s %9s %9s %10s %12s %9s %9s %9s %9s %11s %9s\n", "workload", "entries",
              "plugin ns", "conv ns", "floor ns", "p / conv", "p / floor", "plugin ms", "entries/s",
              "calls/e", "floor c/e", "allocs/e", "bytes/e", "peak live", "max cell");
  for (const auto& c : cases) {
    const Figures& p = figures[Key(c->workload, Runner::Plugin)];
    const Figures& q = figures[Key(c->workload, Runner::Conversation)];
    const Figures& r = figures[Key(c->workload, Runner::Floor)];
    const double pn = Median(p.nsPerEntry), qn = Median(q.nsPerEntry), rn = Median(r.nsPerEntry);
    // All derived from the plug-in's median pn in ns per entry: at 50 ns and 1000 entries, one
    // invocation is 50 * 1000 / 1e6 = 0.05 ms, and the rate 1e9 / 50 = 2e7 entries a second.
    std::printf("%-16s %9lld %10.1f %10.1f %10.1f %9.2f %9.2f %10.3f %12.3g", c->workload.name.c_str(),
                static_cast<long long>(c->workload.entries), pn, qn, rn, Ratio(pn, qn), Ratio(pn, rn),
                pn * c->workload.entries / 1e6, pn > 0 ? 1e9 / pn : 0.0);
    if (p.counted) {
      std::printf(" %9.2f %9.2f %9.3f %9.1f %11lld", p.callsTotalPerEntry, r.callsTotalPerEntry,
                  p.allocationsPerEntry, p.bytesPerEntry, static_cast<long long>(p.peakLiveBytes));
    } else {
      std::printf(" %9s %9s %9s %9s %11s", "-", "-", "-", "-", "-");
    }
    std::printf(" %9d\n", c->workload.largestCell);
  }
  std::printf("\nHost calls per entry, plug-in and same-conversation floor (plain floor), by function\n%-16s",
              "workload");
  for (int i = 0; i < host::kHostFunctionCount; ++i) {
    // Skips three characters, the length of the FX_ prefix. The format then cuts the name at 13
    // characters, the width of the cells printed below it.
    const char* name = host::kHostFunctionNames[i] + 3;
    std::printf(" %13.13s", name);
  }
  std::printf("\n");
  for (const auto& c : cases) {
    const Figures& p = figures[Key(c->workload, Runner::Plugin)];
    const Figures& r = figures[Key(c->workload, Runner::Floor)];
    if (!p.counted) continue;
    std::printf("%-16s", c->workload.name.c_str());
    for (int i = 0; i < host::kHostFunctionCount; ++i) {
      char cell[32];
      // The figure before the parenthesis stands for both the plug-in and the same-conversation
      // floor, since main stops when their counts differ. The plain floor's count is inside it.
      std::snprintf(cell, sizeof cell, "%.3f(%.2f)", p.callsPerEntry[i], r.callsPerEntry[i]);
      std::printf(" %13s", cell);
    }
    std::printf("\n");
  }
  std::printf("\nWorkloads\n");
  for (const auto& c : cases) {
    // A cell is one staff in one measure: 1000 entries over 4 staves and 25 measures would be 10.0
    // entries a cell.
    std::printf("%-16s %d staves x %d measures, %.1f entries a cell, largest cell %d\n",
                c->workload.name.c_str(), c->workload.staves, c->workload.measures,
                static_cast<double>(c->workload.entries) / (c->workload.staves * c->workload.measures),
                c->workload.largestCell);
  }
  // The scaling line needs both the 1000 and the 1000000 workload, found by name, and is left out
  // when --sizes drops either. Medians of 20 ns and 30 ns would print 1.50, and 1.00 means that
  // time grows in step with the entries.
  const Case* small = nullptr;
  const Case* large = nullptr;
  for (const auto& c : cases) {
    if (c->workload.name == "1000") small = c.get();
    if (c->workload.name == "1000000") large = c.get();
  }
  if (small != nullptr && large != nullptr) {
    const double s = Median(figures[Key(small->workload, Runner::Plugin)].nsPerEntry);
    const double l = Median(figures[Key(large->workload, Runner::Plugin)].nsPerEntry);
    std::printf("\nScaling: plug-in time per entry at 10^6 / at 10^3 = %.2f\n", s > 0 ? l / s : 0.0);
  }
}

// The workload that --size names: a number of entries, "worst" or "zero-rests:N"; entries 0 when none.
Workload NamedWorkload(const std::string& size) {
  if (size == "worst") return bench::MakeWorstCaseCell();
  const std::string zeroRests = "zero-rests:";
  if (size.rfind(zeroRests, 0) == 0) {
    // Text that does not start with a number parses as 0 and fails the range test. The test is
    // made on the long, before it is narrowed to int.
    const long rests = std::atol(size.c_str() + zeroRests.size());
    return rests >= 1 && rests <= SHRT_MAX ? bench::MakeZeroRestsCell(static_cast<int>(rests)) : Workload{};
  }
  const long long entries = std::atoll(size.c_str());
  return entries > 0 ? bench::MakeWorkload(entries) : Workload{};
}

// --only: one invocation after an uninstrumented warm-up, inside CALLGRIND_START/STOP_INSTRUMENTATION.
int RunInstrumented(const std::string& only, const std::string& size) {
  const Runner* runner =
      std::find_if(std::begin(kRunners), std::end(kRunners), [&](Runner r) { return only == RunnerName(r); });
  if (runner == std::end(kRunners)) {
    std::fprintf(stderr, "--only takes plugin, conversation or floor\n");
    return 2;
  }
  Case c(NamedWorkload(size));
  if (c.workload.entries <= 0) {
    std::fprintf(stderr, "--size takes a number of entries, worst or zero-rests:N (N from 1 to 32767)\n");
    return 2;
  }
  // The warm-up lets the host's frame pool grow, so the counted invocation does not pay for that.
  c.Invoke(*runner);
  bench::RestoreDocument(c.workload.document, c.host->document());
  c.host->Install();
  // Outside valgrind these macros do nothing. Under callgrind, the warm-up stays uncounted only if
  // the tool was started with instrumentation off.
  CALLGRIND_START_INSTRUMENTATION;
  RunOnce(*runner, c.region);
  CALLGRIND_STOP_INSTRUMENTATION;
  c.host->EndInvocation();
  // Sizes such as worst do not state their number of entries, so it is printed for whoever divides
  // the instruction count by it.
  std::printf("entries %lld\n", static_cast<long long>(c.workload.entries));
  return 0;
}

// Instructions per entry of every runner over each --callgrind workload, and the plug-in's two ratios.
int PrintInstructionCounts(const std::vector<std::string>& sizes) {
  if (sizes.empty()) return 0;
  // A machine without valgrind is not a failure: the table is replaced by a note and the exit
  // status stays 0.
  if (!bench::HaveValgrind()) {
    std::printf("\nInstructions per entry: not counted, valgrind is not installed\n");
    return 0;
  }
  char program[4096];
  // The program's own path, for running it again under callgrind. readlink adds no terminating
  // null, so one byte is held back for the one written below.
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) {
    std::perror("readlink /proc/self/exe");
    return 1;
  }
  program[length] = '\0';
  std::printf("\nInstructions per entry (callgrind, one invocation after a warm-up one; exact)\n");
  std::printf("%-18s %12s %12s %12s %9s %9s\n", "workload", "plugin", "conv", "floor", "p / conv",
              "p / floor");
  for (const std::string& size : sizes) {
    double perEntry[std::size(kRunners)];
    for (size_t i = 0; i < std::size(kRunners); ++i) {
      perEntry[i] = bench::InstructionsPerEntry(program, RunnerName(kRunners[i]), size);
      // A negative value means that the count failed; the table ends there and the program exits
      // with 1.
      if (perEntry[i] < 0) return 1;
    }
    std::printf("%-18s %12.1f %12.1f %12.1f %9.2f %9.2f\n", size.c_str(), perEntry[0], perEntry[1],
                perEntry[2], Ratio(perEntry[0], perEntry[1]), Ratio(perEntry[0], perEntry[2]));
    // Shows each finished row before the next counts begin.
    std::fflush(stdout);
  }
  return 0;
}

// "--name=a,b,c" as its list of values.
std::vector<std::string> ListAfter(const std::string& arg, size_t prefix) {
  std::vector<std::string> values;
  for (size_t at = prefix; at < arg.size();) {
    const size_t comma = std::min(arg.find(',', at), arg.size());
    if (comma > at) values.push_back(arg.substr(at, comma - at));
    at = comma + 1;
  }
  return values;
}

bool StartsWith(const std::string& arg, const char* prefix) { return arg.rfind(prefix, 0) == 0; }

}  // namespace

// Checks come before timing: every workload is built, documents and call counts are compared, and
// only then do the benchmarks, the summary and the instruction counts run. Exit status is 2 for
// bad arguments and 1 for a mismatch or a failed count.
int main(int argc, char** argv) {
  std::vector<std::string> sizes = {"1000", "10000", "100000", "1000000"};
  std::vector<std::string> zeroRests = {"1000", "32767"};
  std::vector<std::string> callgrindSizes = {"1000", "100000", "worst", "zero-rests:1000"};
  std::string only, size;
  bool callgrindOnly = false;
  // Arguments this program does not know are collected for the benchmark library, which expects
  // the program name first.
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--size" && i + 1 < argc) {
      size = argv[++i];
    } else if (arg == "--warm") {
      evictCaches = false;
    } else if (StartsWith(arg, "--sizes=")) {
      sizes = ListAfter(arg, std::strlen("--sizes="));
    } else if (StartsWith(arg, "--zero-rests=")) {
      zeroRests = ListAfter(arg, std::strlen("--zero-rests="));
    } else if (StartsWith(arg, "--callgrind=")) {
      callgrindSizes = ListAfter(arg, std::strlen("--callgrind="));
    } else if (arg == "--no-callgrind") {
      callgrindSizes.clear();
    } else if (arg == "--callgrind-only") {
      callgrindOnly = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  // Single-invocation mode returns before the library is initialised and before other workloads
  // are built. It wins over --callgrind-only, and --size has no effect without it.
  if (!only.empty()) return RunInstrumented(only, size.empty() ? "100000" : size);
  if (callgrindOnly) return PrintInstructionCounts(callgrindSizes);

  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  // Initialize has removed the flags it knows, so whatever remains is a mistake. An --only or
  // --size with no value after it also ends here.
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;

  // Held by pointer, so that the Case addresses given to the registered benchmarks stay valid
  // however the vector grows. The worst-case cell is always added, even with an empty --sizes.
  std::vector<std::unique_ptr<Case>> cases;
  for (const std::string& n : sizes) cases.push_back(std::make_unique<Case>(NamedWorkload(n)));
  cases.push_back(std::make_unique<Case>(bench::MakeWorstCaseCell()));
  for (const std::string& n : zeroRests)
    cases.push_back(std::make_unique<Case>(NamedWorkload("zero-rests:" + n)));
  for (const auto& c : cases) {
    if (c->workload.entries <= 0) {
      std::fprintf(stderr, "a workload is a number of entries, and zero rests from 1 to 32767\n");
      return 2;
    }
  }

  for (const auto& c : cases) {
    if (c->workload.timedOnce) continue;
    if (!SameResult(c->workload)) return 1;
    for (Runner runner : kRunners) Measure(*c, runner);
    // Must follow Measure for all runners, which supplies the counts compared here.
    if (!SameCallCounts(c->workload)) return 1;
  }
  std::printf(
      "Plug-in and floors leave the same documents; the plug-in keeps the host's contract, and the "
      "same-conversation floor makes as many calls of each function.\n");

  for (const auto& c : cases) {
    if (c->workload.timedOnce) continue;
    for (Runner runner : kRunners) {
      const int iterations =
          c->workload.timedIterations > 0
              ? c->workload.timedIterations
              : static_cast<int>(std::clamp<int64_t>(100000 / c->workload.entries, 3, 200));
      benchmark::RegisterBenchmark(("invoke/" + Key(c->workload, runner)).c_str(), Timed, c.get(), runner)
          ->UseManualTime()
          ->Iterations(iterations)
          ->Unit(benchmark::kMicrosecond)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
    }
  }
  // Registration above only queues the benchmarks; they run here, while cases is still alive.
  // Workloads marked timedOnce follow outside the library, and a document mismatch there ends the
  // program before the summary.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& c : cases) {
    if (c->workload.timedOnce && !TimeOnce(*c)) return 1;
  }
  PrintSummary(cases);
  return PrintInstructionCounts(callgrindSizes);
}
