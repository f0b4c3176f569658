// The MusicXML benchmark: `brenvar apply`'s work (read, command, write back) per note, on the largest real
// score and on generated scores, against the floor of the same job (pugixml's parse and save of the same
// file, nothing changed). Both sides run with the same allocator (the system's, nothing counted); times are
// medians; each peak is the operating system's (the resident set's high-water mark) of one run in a child
// process of its own, pugixml's memory included. scripts/bench-musicxml runs it.
//
//   brenvar-musicxml-bench [--notes=100000,...] [--score=FILE]... [--repeats=7] [benchmark flags]
//   brenvar-musicxml-bench --only=floor|apply [--notes=N | --score=FILE]   one run, instrumented for
//                                                                          callgrind
//   brenvar-musicxml-bench --notes=N --write-score=FILE   the generated score of N notes, written to FILE
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench/generated_score.h"
#include "musicxml/reader.h"
#include "musicxml/score_file.h"
#include "musicxml/score_run.h"
#include "musicxml/writer.h"
#include "simhost/peak_memory.h"

namespace {

// Measures two jobs over the same inputs: Floor parses and saves the XML unchanged, Apply reads
// the score, runs one command and writes the result back. main gathers the inputs from files and
// from the generator, registers both jobs for each input with the benchmark library and runs them.
// It then measures both again by hand for a closing table with times, the split of Apply into
// steps, and heap peaks. The registered functions hold references into the list of inputs, so that
// list must be complete before the first registration and stay alive through the runs.
struct Input {
  std::string name;
  musicxml::ScoreFile file;
  int notes = 0;  // <note> elements
};

// Searches the text without parsing it. The character after the match has to end the element name,
// so <notehead> is passed over, and a closing </note> does not match because of its slash.
int CountNotes(const std::string& xml) {
  int notes = 0;
  for (size_t at = xml.find("<note"); at != std::string::npos; at = xml.find("<note", at + 5)) {
    const char next = at + 5 < xml.size() ? xml[at + 5] : '\0';
    if (next == '>' || next == ' ' || next == '/' || next == '\n' || next == '\t' || next == '\r') ++notes;
  }
  return notes;
}

// The floor: what any tool that reads and writes the file must do at least.
size_t Floor(const Input& input) {
  pugi::xml_document document;
  document.load_buffer(input.file.xml.data(), input.file.xml.size(), pugi::parse_default,
                       pugi::encoding_utf8);
  // pugixml hands over its output in pieces, which are collected in memory so that no file access
  // enters the measurement.
  struct Sink : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
  } sink;
  sink.text.reserve(input.file.xml.size());
  // Raw format writes no indentation or line breaks of its own, so the indent string has no effect
  // here.
  document.save(sink, "  ", pugi::format_raw);
  return sink.text.size();
}

// Seconds spent in each step of Apply.
struct Phases {
  double read = 0;
  double command = 0;  // the command and its writing back, planned once (musicxml::RunCommand)
  double encode = 0;   // the file's bytes from the text written
};

// Moves the mark to the present as it reads it, so successive calls time adjoining steps with no
// gap between them.
double Since(std::chrono::steady_clock::time_point& mark) {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - mark).count();
  mark = now;
  return seconds;
}

// brenvar apply --command quarters on the whole score, without the file system: `file` is input.file as
// ReadScoreFile gives it, copied before the run as the floor's text is there before its run; `phases`, when
// given, gets the time of each step.
size_t Apply(const Input& input, musicxml::ScoreFile file, Phases* phases = nullptr) {
  auto mark = std::chrono::steady_clock::now();
  musicxml::Result<musicxml::ImportedScore> score = musicxml::ReadScore(std::move(file));
  if (!score.ok()) {
    std::fprintf(stderr, "%s: %s\n", input.name.c_str(), score.error.c_str());
    std::exit(1);
  }
  const double read = Since(mark);
  const auto regions = musicxml::ResolveSelection(*score.value, {});
  // The command and its writing back, planned once.
  musicxml::RunResult run =
      musicxml::RunCommand(*score.value, musicxml::kQuartersCommand, *regions.value, false);
  const double command = Since(mark);
  musicxml::Result<musicxml::WriteBackResult>& written = run.written;
  if (!written.ok()) {
    std::fprintf(stderr, "%s: %s\n", input.name.c_str(), written.error.c_str());
    std::exit(1);
  }
  const auto bytes = musicxml::EncodeScoreFile(score.value->file, std::move(written.value->xml));
  if (phases != nullptr) *phases = {read, command, Since(mark)};
  return bytes.ok() ? bytes.value->size() : 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The resident memory that one run adds at its highest, in bytes: measured in a child process that first
// gives the heap's free pages back (malloc_trim, so that earlier runs' freed memory cannot serve this one
// unseen) and resets its high-water mark (/proc/self/clear_refs), so that every allocator the run uses
// counts. `prepare` runs before, unmeasured. 0 when the system does not say.
uint64_t PeakOfOneRun(const std::function<void()>& prepare, const std::function<void()>& run) {
  int channel[2];
  if (::pipe(channel) != 0) return 0;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    prepare();
    ::malloc_trim(0);
    if (std::FILE* reset = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", reset);
      std::fclose(reset);
    }
    const uint64_t before = simhost::PeakResidentBytes();
    run();
    const uint64_t peak = simhost::PeakResidentBytes();
    const uint64_t added = peak > before ? peak - before : 0;
    const ssize_t written = ::write(channel[1], &added, sizeof added);
    ::_exit(written == sizeof added ? 0 : 1);
  }
  ::close(channel[1]);
  uint64_t added = 0;
  if (child < 0 || ::read(channel[0], &added, sizeof added) != sizeof added) added = 0;
  ::close(channel[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return added;
}

std::vector<int> ParseSizes(const char* text) {
  std::vector<int> sizes;
  for (const char* p = text; *p != '\0';) {
    sizes.push_back(std::atoi(p));
    p = std::strchr(p, ',');
    if (p == nullptr) break;
    ++p;
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {100000};
  std::vector<std::string> scores;
  std::string only, writeScore;
  int repeats = 7;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--notes=", 8) == 0) {
      sizes = ParseSizes(argv[i] + 8);
    } else if (std::strncmp(argv[i], "--score=", 8) == 0) {
      scores.push_back(argv[i] + 8);
    } else if (std::strncmp(argv[i], "--only=", 7) == 0) {
      only = argv[i] + 7;
    } else if (std::strncmp(argv[i], "--write-score=", 14) == 0) {
      writeScore = argv[i] + 14;
    } else if (std::strncmp(argv[i], "--repeats=", 10) == 0) {
      repeats = std::max(1, std::atoi(argv[i] + 10));
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (!writeScore.empty()) {
    if (sizes.size() != 1) {
      std::fprintf(stderr, "--write-score takes one --notes=N\n");
      return 2;
    }
    const musicxml::Status wrote =
        musicxml::WriteFileAtomically(writeScore, bench::GenerateScore(sizes.front()));
    if (!wrote.ok()) {
      std::fprintf(stderr, "%s\n", wrote.error.c_str());
      return 1;
    }
    return 0;
  }
  if (!only.empty() && only != "floor" && only != "apply") {
    std::fprintf(stderr, "--only takes floor or apply\n");
    return 2;
  }
  // With --only and a score, that score alone; otherwise the largest real score and the generated ones.
  if (!only.empty() && !scores.empty()) sizes.clear();
  if (scores.empty() && only.empty())
    scores.push_back(BRENVAR_SOURCE_DIR "/tests/musicxml/data/scores/Fugue_1.musicxml");

  std::vector<Input> inputs;
  for (const std::string& path : scores) {
    musicxml::Result<musicxml::ScoreFile> file = musicxml::ReadScoreFile(path);
    if (!file.ok()) {
      std::fprintf(stderr, "%s\n", file.error.c_str());
      return 1;
    }
    Input input{path.substr(path.find_last_of('/') + 1), std::move(*file.value), 0};
    input.notes = CountNotes(input.file.xml);
    inputs.push_back(std::move(input));
  }
  for (int notes : sizes) {
    Input input;
    input.name = "generated-" + std::to_string(notes);
    input.file.path = input.name + ".musicxml";
    input.file.xml = bench::GenerateScore(notes);
    input.notes = CountNotes(input.file.xml);
    inputs.push_back(std::move(input));
  }

  if (!only.empty()) {
    // Instrumentation is on only around the one run (valgrind --tool=callgrind --instr-atstart=no).
    if (inputs.size() != 1) {
      std::fprintf(stderr, "--only takes one input: --score=FILE or --notes=N\n");
      return 2;
    }
    const Input& input = inputs.front();
    musicxml::ScoreFile file = input.file;
    CALLGRIND_START_INSTRUMENTATION;
    const size_t bytes = only == "floor" ? Floor(input) : Apply(input, std::move(file));
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("notes %d bytes %zu written %zu\n", input.notes, input.file.xml.size(), bytes);
    return 0;
  }

  for (const Input& input : inputs) {
    benchmark::RegisterBenchmark(("floor/" + input.name).c_str(), [&input](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(Floor(input));
      state.counters["ns_per_note"] =
          benchmark::Counter(static_cast<double>(input.notes),
                             benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("apply/" + input.name).c_str(), [&input](benchmark::State& state) {
      for (auto _ : state) {
        state.PauseTiming();
        musicxml::ScoreFile file = input.file;
        state.ResumeTiming();
        benchmark::DoNotOptimize(Apply(input, std::move(file)));
      }
      state.counters["ns_per_note"] =
          benchmark::Counter(static_cast<double>(input.notes),
                             benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    })->Unit(benchmark::kMillisecond);
  }
  int restArgc = static_cast<int>(rest.size());
  benchmark::Initialize(&restArgc, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf(
      "\nMedians of %d runs each, floor and apply taking turns; peaks: resident memory added by one run\n",
      repeats);
  std::printf("%-26s %8s %10s %10s %10s %7s %8s %8s %8s %12s %12s %7s %9s\n", "score", "notes", "bytes",
              "floor ms", "apply ms", "ratio", "read", "command", "encode", "floor peak", "apply peak",
              "ratio", "peak/byte");
  for (const Input& input : inputs) {
    std::vector<double> floor, apply, read, command, encode;
    for (int r = 0; r < repeats; ++r) {
      floor.push_back(Seconds([&] { Floor(input); }));
      Phases phases;
      musicxml::ScoreFile file = input.file;
      apply.push_back(Seconds([&] { Apply(input, std::move(file), &phases); }));
      read.push_back(phases.read);
      command.push_back(phases.command);
      encode.push_back(phases.encode);
    }
    const double floorMs = Median(floor) * 1e3, applyMs = Median(apply) * 1e3;
    musicxml::ScoreFile file;
    const double floorPeak = static_cast<double>(PeakOfOneRun([] {}, [&] { Floor(input); }));
    const double applyPeak =
        static_cast<double>(PeakOfOneRun([&] { file = input.file; }, [&] { Apply(input, std::move(file)); }));
    std::printf("%-26s %8d %10zu %10.2f %10.2f %7.2f %8.2f %8.2f %8.2f %11.1fM %11.1fM %7.2f %9.1f\n",
                input.name.c_str(), input.notes, input.file.xml.size(), floorMs, applyMs, applyMs / floorMs,
                Median(read) * 1e3, Median(command) * 1e3, Median(encode) * 1e3, floorPeak / 1048576.0,
                applyPeak / 1048576.0, floorPeak > 0 ? applyPeak / floorPeak : 0.0,
                applyPeak / static_cast<double>(input.file.xml.size()));
  }
  return 0;
}
