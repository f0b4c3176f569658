// The MusicXML benchmark: `brenvar apply`'s work (read, command, write back) per note, on the largest real
// score and on generated scores, against the floor of the same job (pugixml's parse and save of the same
// file, nothing changed), with the peak of live heap bytes of each. scripts/bench-musicxml runs it.
//
//   brenvar-musicxml-bench [--notes=100000] [--score=FILE]... [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/generated_score.h"
#include "musicxml/reader.h"
#include "musicxml/score_file.h"
#include "musicxml/score_run.h"
#include "musicxml/writer.h"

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
  double read = 0, run = 0, write = 0;
};

// Moves the mark to the present as it reads it, so successive calls time adjoining steps with no
// gap between them.
double Since(std::chrono::steady_clock::time_point& mark) {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - mark).count();
  mark = now;
  return seconds;
}

// brenvar apply --command quarters on the whole score, without the file system; `phases`, when given,
// gets the time of each step.
size_t Apply(const Input& input, Phases* phases = nullptr) {
  auto mark = std::chrono::steady_clock::now();
  musicxml::Result<musicxml::ImportedScore> score = musicxml::ReadScore(input.file);
  if (!score.ok()) {
    std::fprintf(stderr, "%s: %s\n", input.name.c_str(), score.error.c_str());
    std::exit(1);
  }
  const double read = Since(mark);
  const auto regions = musicxml::ResolveSelection(*score.value, {});
  // Resolving the selection falls between the two marks, so its time is counted with the command.
  const musicxml::RunResult run =
      musicxml::RunCommand(*score.value, musicxml::kQuartersCommand, *regions.value, false);
  const double command = Since(mark);
  const auto written = musicxml::WriteBack(*score.value, run.after);
  if (!written.ok()) {
    std::fprintf(stderr, "%s: %s\n", input.name.c_str(), written.error.c_str());
    std::exit(1);
  }
  const auto bytes = musicxml::EncodeScoreFile(score.value->file, written.value->xml);
  // The last step is timed here, so it covers both the write-back and the encoding of the file.
  if (phases != nullptr) *phases = {read, command, Since(mark)};
  return bytes.ok() ? bytes.value->size() : 0;
}

// Takes the fastest run, since interference from the rest of the machine can only add time. With
// no repeats the result is the starting value of 1e30.
double BestSeconds(const std::function<void()>& run, int repeats) {
  double best = 1e30;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Runs the job once between start and stop of the counting, apart from the timed runs, so the
// times in the table come from other runs than the peaks.
int64_t PeakLive(const std::function<void()>& run) {
  bench::StartAllocCounting();
  run();
  return bench::StopAllocCounting().peakLive;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {100000};
  std::vector<std::string> scores;
  // The program name stays first, because the benchmark library expects an ordinary argument
  // vector.
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--notes=", 8) == 0) {
      // The option replaces the default and any earlier list: --notes=1000,50000 gives two
      // generated scores, and an empty list gives none. atoi stops at the comma, and a trailing
      // comma adds no size.
      sizes.clear();
      for (const char* p = argv[i] + 8; *p != '\0';) {
        sizes.push_back(std::atoi(p));
        p = std::strchr(p, ',');
        if (p == nullptr) break;
        ++p;
      }
    } else if (std::strncmp(argv[i], "--score=", 8) == 0) {
      scores.push_back(argv[i] + 8);
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (scores.empty()) scores.push_back(BRENVAR_SOURCE_DIR "/tests/musicxml/data/scores/Fugue_1.musicxml");

  std::vector<Input> inputs;
  for (const std::string& path : scores) {
    musicxml::Result<musicxml::ScoreFile> file = musicxml::ReadScoreFile(path);
    if (!file.ok()) {
      std::fprintf(stderr, "%s\n", file.error.c_str());
      return 1;
    }
    // For a path without a slash the search gives npos, and adding 1 wraps to 0, so the whole path
    // becomes the name.
    Input input{path.substr(path.find_last_of('/') + 1), std::move(*file.value), 0};
    input.notes = CountNotes(input.file.xml);
    inputs.push_back(std::move(input));
  }
  for (int notes : sizes) {
    Input input;
    input.name = "generated-" + std::to_string(notes);
    input.file.path = input.name + ".musicxml";
    input.file.xml = bench::GenerateScore(notes);
    input.file.bytes = input.file.xml;
    // Counted from the text, as the generator rounds up to whole measures: a request for 100 notes
    // yields 107.
    input.notes = CountNotes(input.file.xml);
    inputs.push_back(std::move(input));
  }

  for (const Input& input : inputs) {
    benchmark::RegisterBenchmark(("floor/" + input.name).c_str(), [&input](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(Floor(input));
      // The rate is notes times iterations per second, and inverting it gives seconds per note,
      // printed with a unit prefix: 100000 notes in 10 ms show as 100n.
      state.counters["ns_per_note"] =
          benchmark::Counter(static_cast<double>(input.notes),
                             benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("apply/" + input.name).c_str(), [&input](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(Apply(input));
      state.counters["ns_per_note"] =
          benchmark::Counter(static_cast<double>(input.notes),
                             benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    })->Unit(benchmark::kMillisecond);
  }
  int restArgc = static_cast<int>(rest.size());
  // Takes out the flags the library recognises and lowers restArgc to match.
  benchmark::Initialize(&restArgc, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\n%-26s %8s %10s %10s %10s %7s %8s %8s %8s %12s %12s %9s\n", "score", "notes", "bytes",
              "floor ms", "apply ms", "ratio", "read", "command", "write", "floor peak", "apply peak",
              "peak/byte");
  for (const Input& input : inputs) {
    const double floor = BestSeconds([&] { Floor(input); }, 5);
    const double apply = BestSeconds([&] { Apply(input); }, 5);
    // The steps of the best of five runs.
    Phases phases, best{1e30, 1e30, 1e30};
    for (int r = 0; r < 5; ++r) {
      Apply(input, &phases);
      // Keeps the three times of the one run with the smallest total, not the best of each step,
      // so they belong together. These runs are separate from those behind the apply column, so
      // the sum may differ from it.
      if (phases.read + phases.run + phases.write < best.read + best.run + best.write) best = phases;
    }
    const int64_t floorPeak = PeakLive([&] { Floor(input); });
    const int64_t applyPeak = PeakLive([&] { Apply(input); });
    std::printf("%-26s %8d %10zu %10.2f %10.2f %7.2f %8.2f %8.2f %8.2f %11.1fM %11.1fM %9.1f\n",
                input.name.c_str(), input.notes, input.file.xml.size(), floor * 1e3, apply * 1e3,
                apply / floor, best.read * 1e3, best.run * 1e3, best.write * 1e3, floorPeak / 1048576.0,
                applyPeak / 1048576.0,
                static_cast<double>(applyPeak) / static_cast<double>(input.file.xml.size()));
  }
  return 0;
}
