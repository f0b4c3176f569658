// libFuzzer target over the MusicXML road: the reader, both commands in the simulated host (checks on) and
// the writer, on any text, with the invariants of fuzz/musicxml_invariants.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/musicxml_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string broken =
      fuzzing::BrokenMusicXmlInvariant(std::string(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "broken invariants: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
