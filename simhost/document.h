// The simulated host's score: staves, one list of entry records per layer of each measure and staff, and the
// host's answers about layers, the selection and the document. Used by the simulated host, its text format
// (simhost/document_text.h) and every test that builds a score.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/records.h"

namespace simhost {

// One staff: FX_SlotToInst(slot, listId) gives number, FX_InstToSlot(number, 0) gives slot, and a frame
// loaded at slot carries listId and slot in its header. Numbers and slots are unique within a document.
struct Staff {
  int16_t number = 0;
  int16_t slot = 0;
  uint16_t listId = 0;

  friend bool operator==(const Staff&, const Staff&) = default;
};

// One layer of one measure of one staff (staff number, not slot). Ordered as the score reads: by measure,
// then staff, then layer.
struct LayerKey {
  int16_t staff = 0;
  int16_t measure = 0;
  int16_t layer = 0;

  friend bool operator==(const LayerKey&, const LayerKey&) = default;
#if defined(__cpp_lib_three_way_comparison)
  friend auto operator<=>(const LayerKey& a, const LayerKey& b) {
    return std::tie(a.measure, a.staff, a.layer) <=> std::tie(b.measure, b.staff, b.layer);
  }
#else
  // A C++ library without <=> on tuples (emscripten's): the same order, field by field.
  friend std::strong_ordering operator<=>(const LayerKey& a, const LayerKey& b) {
    if (a.measure != b.measure) return a.measure <=> b.measure;
    if (a.staff != b.staff) return a.staff <=> b.staff;
    return a.layer <=> b.layer;
  }
#endif
};

// "staff 1, measure 3, layer 0"
std::string ToString(const LayerKey& key);

// What the host keeps of one layer: the records that FX_LoadTGF copies into a frame and FX_SaveTGF
// replaces, and the frame header's host bytes (offsets 4, 5, 8, 9, 12, 13, in that order) and noWriteBack.
struct LayerContents {
  std::vector<host::EntryRecord> entries;
  std::array<uint8_t, 6> headerHostBytes{};
  int16_t noWriteBack = 0;
};

// A layer that the document need not mention: no records, noWriteBack 0 and the derived header bytes. Such a
// layer loads exactly as an absent one, so equality and the text format leave it out.
bool IsTrivial(const LayerKey& key, const LayerContents& contents);

struct Document {
  int16_t documentId = 1;                 // FX_GetCurrentEnigmaDocument
  int16_t layerCount = 4;                 // FX_GetMaxLayers: any value, also above 20 or below 1
  std::set<int> shownLayers{0, 1, 2, 3};  // FX_GetShowLayer answers 1 for these layers, 0 for all others
  host::RegionRecord selection{};         // FX_GetCurERegions
  std::vector<Staff> staves;              // in the order the text lists them
  std::map<LayerKey, LayerContents> layers;

  Document& AddStaff(int16_t number, int16_t slot, uint16_t listId = 0);
  const Staff* FindStaff(int number) const;  // null when there is none
  const Staff* FindSlot(int slot) const;
  const LayerContents* FindLayer(const LayerKey& key) const;
  // The layer's contents, added empty (with the derived header bytes) when the document has none.
  LayerContents& Layer(const LayerKey& key);
  std::vector<host::EntryRecord>& Entries(int16_t staff, int16_t measure, int16_t layer) {
    return Layer({staff, measure, layer}).entries;
  }
};

// Every byte of every record, header byte and answer the same; trivial layers count as absent.
bool operator==(const Document& a, const Document& b);

// The same music: as operator== but blind to host-owned bytes (entry, note and header host bytes, and the
// contents of vacant note slots), for comparing a result with an expected document written by hand after
// entries were deleted. The contract checker watches the host bytes instead.
bool SameMusic(const Document& a, const Document& b);

// A readable line diff of the two documents' texts ("" when equal), "-" for expected and "+" for actual,
// each change under the heading of its layer. With music set, host bytes are left out as in SameMusic.
std::string DiffDocuments(const Document& expected, const Document& actual, bool music = false);

}  // namespace simhost
