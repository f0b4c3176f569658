// The invariants of the MusicXML road (reader, both commands in the simulated host with checks on, writer)
// on any text: no crash; a refused text named as fuzz.musicxml; the writer never refuses the command's
// result of a score that reads, and leaves none of its voices as they were (the command run has put those
// back); the output reads again and holds the command's result (every voice of every measure, found by its
// name, spans the same time, with the same note or rest at every boundary, and ends where it did and lasts
// as long in all, exactly); nothing changed means
// the same bytes; no note is lost (the pitches that start a sound, part by part, are the same). Used by
// fuzz/musicxml_fuzzer.cpp and the replay of its findings in the test suites.
#pragma once

#include <string>

namespace fuzzing {

// The first invariant that `text` (a score named fuzz.musicxml) breaks, or "" when it keeps them all.
std::string BrokenMusicXmlInvariant(const std::string& text);

}  // namespace fuzzing
