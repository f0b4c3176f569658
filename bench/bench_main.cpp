// The benchmark program: FinaleExtensionInvoke over the workloads in the native simulated host against the
// floor, with host calls, heap allocations and peak live bytes per invocation; and, with --only, one
// invocation under callgrind's instrumentation for scripts/callgrind.
//
//   brenvar-bench [--sizes=1000,100000] [--warm] [benchmark flags]   the timed run and its summary
//   brenvar-bench --only plugin|floor --size 100000|worst   one instrumented invocation (under valgrind)
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/floor.h"
#include "bench/workload.h"
#include "plugin/entry_points.h"
#include "simhost/simulated_host.h"

namespace {

using bench::Workload;
using host::HostFunctionId;

enum class Runner { Plugin, Floor };
const char* RunnerName(Runner runner) { return runner == Runner::Plugin ? "plugin" : "floor"; }

// The host as a real one would run: no call log, no contract checks.
simhost::HostConfig BenchConfig() {
  simhost::HostConfig config;
  config.recordCalls = false;
  config.checkContract = false;
  return config;
}

void RunOnce(Runner runner, const host::RegionRecord& region) {
  if (runner == Runner::Plugin) {
    FinaleExtensionInvoke(nullptr, bench::kCommandIndex, &region);
  } else {
    bench::RunFloor(region, bench::kCommandIndex == 1);
  }
}

// One workload with its host; the host's document is restored before every invocation.
struct Case {
  Workload workload;
  std::unique_ptr<simhost::SimulatedHost> host;
  host::RegionRecord region{};

  explicit Case(Workload w)
      : workload(std::move(w)),
        host(std::make_unique<simhost::SimulatedHost>(workload.document, BenchConfig())),
        region(workload.document.selection) {}

  void Invoke(Runner runner) {
    bench::RestoreDocument(workload.document, host->document());
    host->Install();
    RunOnce(runner, region);
    host->EndInvocation();
  }
};

struct Figures {
  double callsPerEntry[host::kHostFunctionCount] = {};
  double callsTotalPerEntry = 0;
  double allocationsPerEntry = 0;
  double bytesPerEntry = 0;
  int64_t peakLiveBytes = 0;
  std::vector<double> nsPerEntry;  // one per timed invocation
};

std::map<std::string, Figures> figures;  // by "<workload>/<runner>"

// Each timed invocation starts with the document out of the caches, as a command on a document the user
// has been editing would, so that a small document is not measured hot from its restore. --warm keeps it.
bool evictCaches = true;
std::vector<unsigned char> evictionBuffer;  // larger than the last-level cache

void EvictCaches() {
  if (!evictCaches) return;
  if (evictionBuffer.empty()) evictionBuffer.assign(size_t{64} << 20, 0);
  for (size_t i = 0; i < evictionBuffer.size(); i += 64) ++evictionBuffer[i];
  benchmark::ClobberMemory();
}
std::string Key(const Workload& w, Runner runner) { return w.name + "/" + RunnerName(runner); }

// The result documents of plug-in and floor must be the same before anything is timed; the plug-in's run
// is also checked against the host's contract.
bool SameResult(const Workload& workload) {
  simhost::SimulatedHost checked(workload.document);
  checked.config().recordCalls = false;
  checked.Install();
  checked.Invoke(bench::kCommandIndex);
  const std::vector<std::string> violations = checked.Violations();
  if (!violations.empty()) {
    std::fprintf(stderr, "%s: the plug-in broke the host's contract: %s\n", workload.name.c_str(),
                 violations.front().c_str());
    return false;
  }
  simhost::SimulatedHost floor(workload.document, BenchConfig());
  floor.Install();
  bench::RunFloor(workload.document.selection, bench::kCommandIndex == 1);
  floor.EndInvocation();
  if (floor.document() == checked.document()) return true;
  std::fprintf(stderr, "%s: the floor's document differs from the plug-in's:\n%s", workload.name.c_str(),
               workload.entries <= 2000 ? simhost::DiffDocuments(checked.document(), floor.document()).c_str()
                                        : "(too large to show)\n");
  return false;
}

// Untimed: the host calls of one invocation (log on), then the heap of one invocation after a warm-up one.
void Measure(Case& c, Runner runner) {
  Figures& f = figures[Key(c.workload, runner)];
  const double entries = static_cast<double>(c.workload.entries);
  {
    // A host of its own, so that the log's storage goes with it.
    simhost::HostConfig config = BenchConfig();
    config.recordCalls = true;
    simhost::SimulatedHost logged(c.workload.document, config);
    logged.Install();
    RunOnce(runner, c.region);
    logged.EndInvocation();
    for (int i = 0; i < host::kHostFunctionCount; ++i) {
      f.callsPerEntry[i] = logged.CountCalls(static_cast<HostFunctionId>(i)) / entries;
      f.callsTotalPerEntry += f.callsPerEntry[i];
    }
  }

  // A warm-up invocation first, so that the host's frame pool has grown; then the counted one.
  c.Invoke(runner);
  bench::RestoreDocument(c.workload.document, c.host->document());
  c.host->Install();
  bench::StartAllocCounting();
  RunOnce(runner, c.region);
  const bench::AllocStats stats = bench::StopAllocCounting();
  c.host->EndInvocation();
  f.allocationsPerEntry = stats.allocations / entries;
  f.bytesPerEntry = stats.bytes / entries;
  f.peakLiveBytes = stats.peakLive;
}

void Timed(benchmark::State& state, Case* c, Runner runner) {
  Figures& f = figures[Key(c->workload, runner)];
  c->host->Install();
  const double entries = static_cast<double>(c->workload.entries);
  for (auto _ : state) {
    bench::RestoreDocument(c->workload.document, c->host->document());
    EvictCaches();
    const auto start = std::chrono::steady_clock::now();
    RunOnce(runner, c->region);
    const auto stop = std::chrono::steady_clock::now();
    c->host->EndInvocation();
    const double seconds = std::chrono::duration<double>(stop - start).count();
    state.SetIterationTime(seconds);
    f.nsPerEntry.push_back(seconds * 1e9 / entries);
  }
  state.SetItemsProcessed(state.iterations() * c->workload.entries);
  state.counters["ns/entry"] = benchmark::Counter(
      entries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintSummary(const std::vector<std::unique_ptr<Case>>& cases) {
  std::printf(
      "\nSummary (medians of every timed invocation; command %d, host recording and checks off, %s)\n",
      bench::kCommandIndex, evictCaches ? "caches evicted before each" : "document warm");
  std::printf("%-16s %9s %10s %10s %7s %12s %11s %11s %9s %9s %11s %9s\n", "workload", "entries", "plugin ns",
              "floor ns", "ratio", "entries/s", "calls/ent", "floor c/e", "allocs/e", "bytes/e", "peak live",
              "max cell");
  for (const auto& c : cases) {
    const Figures& p = figures[Key(c->workload, Runner::Plugin)];
    const Figures& q = figures[Key(c->workload, Runner::Floor)];
    const double pn = Median(p.nsPerEntry), qn = Median(q.nsPerEntry);
    std::printf("%-16s %9lld %10.1f %10.1f %7.2f %12.3g %11.2f %11.2f %9.3f %9.1f %11lld %9d\n",
                c->workload.name.c_str(), static_cast<long long>(c->workload.entries), pn, qn,
                qn > 0 ? pn / qn : 0.0, pn > 0 ? 1e9 / pn : 0.0, p.callsTotalPerEntry, q.callsTotalPerEntry,
                p.allocationsPerEntry, p.bytesPerEntry, static_cast<long long>(p.peakLiveBytes),
                c->workload.largestCell);
  }
  std::printf("\nHost calls per entry, plug-in (floor), by function\n%-16s", "workload");
  for (int i = 0; i < host::kHostFunctionCount; ++i) {
    const char* name = host::kHostFunctionNames[i] + 3;
    std::printf(" %13.13s", name);
  }
  std::printf("\n");
  for (const auto& c : cases) {
    const Figures& p = figures[Key(c->workload, Runner::Plugin)];
    const Figures& q = figures[Key(c->workload, Runner::Floor)];
    std::printf("%-16s", c->workload.name.c_str());
    for (int i = 0; i < host::kHostFunctionCount; ++i) {
      char cell[32];
      std::snprintf(cell, sizeof cell, "%.3f(%.2f)", p.callsPerEntry[i], q.callsPerEntry[i]);
      std::printf(" %13s", cell);
    }
    std::printf("\n");
  }
  std::printf("\nWorkloads\n");
  for (const auto& c : cases) {
    std::printf("%-16s %d staves x %d measures, %.1f entries a cell, largest cell %d\n",
                c->workload.name.c_str(), c->workload.staves, c->workload.measures,
                static_cast<double>(c->workload.entries) / (c->workload.staves * c->workload.measures),
                c->workload.largestCell);
  }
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

// --only: one invocation after an uninstrumented warm-up, inside CALLGRIND_START/STOP_INSTRUMENTATION.
int RunInstrumented(const std::string& only, const std::string& size) {
  Runner runner;
  if (only == "plugin") {
    runner = Runner::Plugin;
  } else if (only == "floor") {
    runner = Runner::Floor;
  } else {
    std::fprintf(stderr, "--only takes plugin or floor\n");
    return 2;
  }
  Case c(size == "worst" ? bench::MakeWorstCaseCell() : bench::MakeWorkload(std::atoll(size.c_str())));
  if (c.workload.entries <= 0) {
    std::fprintf(stderr, "--size takes a number of entries or worst\n");
    return 2;
  }
  c.Invoke(runner);
  bench::RestoreDocument(c.workload.document, c.host->document());
  c.host->Install();
  CALLGRIND_START_INSTRUMENTATION;
  RunOnce(runner, c.region);
  CALLGRIND_STOP_INSTRUMENTATION;
  c.host->EndInvocation();
  std::printf("entries %lld\n", static_cast<long long>(c.workload.entries));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int64_t> sizes = {1000, 10000, 100000, 1000000};
  std::string only, size;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--size" && i + 1 < argc) {
      size = argv[++i];
    } else if (arg == "--warm") {
      evictCaches = false;
    } else if (arg.rfind("--sizes=", 0) == 0) {
      sizes.clear();
      for (const char* p = arg.c_str() + 8; *p != '\0';) {
        char* end = nullptr;
        sizes.push_back(std::strtoll(p, &end, 10));
        p = *end == ',' ? end + 1 : end;
        if (end == p && *p != '\0') break;
      }
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (!only.empty()) return RunInstrumented(only, size.empty() ? "100000" : size);

  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;

  std::vector<std::unique_ptr<Case>> cases;
  for (int64_t n : sizes) cases.push_back(std::make_unique<Case>(bench::MakeWorkload(n)));
  cases.push_back(std::make_unique<Case>(bench::MakeWorstCaseCell()));

  for (const auto& c : cases) {
    if (!SameResult(c->workload)) return 1;
    Measure(*c, Runner::Plugin);
    Measure(*c, Runner::Floor);
  }
  std::printf("Plug-in and floor leave the same documents; the plug-in keeps the host's contract.\n");

  for (const auto& c : cases) {
    for (Runner runner : {Runner::Plugin, Runner::Floor}) {
      benchmark::RegisterBenchmark(("invoke/" + Key(c->workload, runner)).c_str(), Timed, c.get(), runner)
          ->UseManualTime()
          ->Iterations(std::clamp<int64_t>(100000 / c->workload.entries, 3, 200))
          ->Unit(benchmark::kMicrosecond)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary(cases);
  return 0;
}
