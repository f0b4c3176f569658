// The benchmark's documents: deterministic scores of a given number of entries over many staves, measures
// and two to four layers, and the worst-case cell. Used by bench_main.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "host/records.h"
#include "simhost/document.h"

namespace bench {

// The command the benchmark runs: "Brenvar/8ths", whose 512-unit grid the workloads are written against.
inline constexpr int16_t kCommandIndex = 0;

struct Workload {
  std::string name;
  simhost::Document document;  // its selection is the region the command is invoked with
  int64_t entries = 0;         // records in the document, inside the selection or not
  int staves = 0;
  int measures = 0;     // in the selection
  int largestCell = 0;  // records of the largest cell (all its layers): what one cell's objects stand for
  // Too slow for more than one invocation per runner (each deletion costs work over the whole cell): timed
  // once, without the contract-checked, logged and counted runs that other workloads get.
  bool timedOnce = false;
  // Timed invocations per repetition; 0: 10^5 entries' worth, 3 to 200.
  int timedIterations = 0;
};

// A score of exactly `entries` records: staves at slots 1..S, measures 1..M, every shown layer of every cell
// present (layers without records too, so that saving adds no layer). Per layer a 4/4 measure of notes
// ending off the grid before rests (some shortened to zero and deleted, some not), chords of up to 6 notes,
// triplets, plain notes and rests; some note ids duplicated or 0, some rests without a note record. The
// selection covers every cell, but leaves out the entries before position 512 in measure 1 and after 3072 in
// measure M. The same `entries` always gives the same document.
Workload MakeWorkload(int64_t entries);

// One cell of one layer with 64 entries: 32 notes ending off the grid, each followed by a rest of which 28
// become zero and are deleted.
Workload MakeWorstCaseCell();

// One layer of one cell holding `rests` rests of duration 0 (1 to 32767), all deleted: the command deletes
// them one by one from the last, saving the frame and asking every remaining record's staff each time.
Workload MakeZeroRestsCell(int rests);

// Copies every layer's records and header bytes from `pristine` into `working`, reusing its storage. Both
// must hold the same layers (an invocation over a Workload adds none).
void RestoreDocument(const simhost::Document& pristine, simhost::Document& working);

}  // namespace bench
