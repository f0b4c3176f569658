// One invocation made from fuzz input bytes: a small simulated document with arbitrary record contents, the
// host's behaviour (missing functions, failing loads and saves), a region or none, and a command index.
// Used by the document fuzz target and by the reliability tests that replay its findings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/records.h"
#include "simhost/document.h"
#include "simhost/host_config.h"

namespace fuzzing {

struct DocumentCase {
  simhost::Document document;
  simhost::HostConfig config;
  bool hasRegion = true;  // false: the invocation gets a null region
  host::RegionRecord region{};
  int16_t commandIndex = 0;
};

// Every input gives a case. Sizes are capped so that one invocation stays fast: at most 3 staves, 12
// layers of at most 8 records, and a region of at most 4 measures by 8 slots.
DocumentCase DecodeDocumentCase(const uint8_t* data, size_t size);

}  // namespace fuzzing
