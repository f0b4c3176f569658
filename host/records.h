// The host's binary records (little-endian, 2-byte packed), edited in place by the score and browse layers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

#pragma pack(push, 2)

// One note of an entry, 10 bytes. The first word is the host's: carried, moved with the note, zeroed in
// vacant slots.
struct NoteRecord {
  uint32_t hostWord;
  int16_t noteId;      // unique and nonzero within its entry after a save, except on a fresh placeholder
  uint32_t noteFlags;  // bits 16..20 mirror the low five bits of noteId; bit 31 marks the placeholder
};

inline constexpr uint32_t kNoteIdMirrorMask = 0x001F0000;  // noteFlags bits that repeat noteId
inline constexpr int kNoteIdMirrorShift = 16;
// noteFlags of the note given to an entry without notes.
inline constexpr uint32_t kPlaceholderNote = 0x80000000;

inline constexpr int kNotesPerEntry = 12;

// One note entry or rest, 146 bytes; the records of a frame follow each other without gaps.
struct EntryRecord {
  uint8_t hostBytes0[4];
  int16_t duration;  // duration units, 1024 per quarter note
  uint8_t hostBytes6[2];
  uint32_t flags;  // kIsNote, kNoNotesMark; every other bit is the host's
  uint8_t hostBytes12[2];
  int16_t noteCount;  // used note records; the host keeps it within 0..12
  NoteRecord notes[kNotesPerEntry];
  int32_t position;  // start of the entry from the start of its measure, in duration units
  uint8_t hostBytes140[6];

  bool IsNote() const;
  // True when noteCount can index the note slots; records outside 0..12 are carried untouched.
  bool HasValidNoteCount() const { return noteCount >= 0 && noteCount <= kNotesPerEntry; }
};

inline constexpr uint32_t kIsNote = 0x40000000;       // flags: set for a note entry, clear for a rest
inline constexpr uint32_t kNoNotesMark = 0x01000000;  // flags: the entry was given its placeholder note

inline bool EntryRecord::IsNote() const { return (flags & kIsNote) != 0; }

// The header of one layer of one measure of one staff. The host owns the frame and knows its full size;
// the plug-in reads only these fields and never allocates one.
struct EntryFrame {
  uint16_t listId;  // with slot, names the staff through FX_SlotToInst
  uint16_t slot;
  uint8_t hostBytes4[2];
  uint16_t layer;  // from 0
  uint8_t hostBytes8[2];
  int16_t noWriteBack;  // nonzero: never saved, never deleted from
  uint8_t hostBytes12[2];
  EntryRecord* entries;  // first record; not naturally aligned
  int16_t entryCount;    // 0 or less means none

  // Record j of the frame; valid for 0 <= j < entryCount while the frame is loaded.
  EntryRecord* Entry(int j) const { return entries + j; }
};

// The host's description of a selected stretch of the score, 20 bytes.
struct RegionRecord {
  uint16_t startListId;  // list id for FX_SlotToInst, used with every slot of the region
  int16_t startSlot;
  int16_t startMeasure;
  int32_t startPosition;  // duration units from the start of startMeasure
  uint16_t endListId;
  int16_t endSlot;
  int16_t endMeasure;
  int32_t endPosition;  // an entry that begins exactly here is still inside
};

#pragma pack(pop)

static_assert(sizeof(NoteRecord) == 10);
static_assert(offsetof(NoteRecord, hostWord) == 0);
static_assert(offsetof(NoteRecord, noteId) == 4);
static_assert(offsetof(NoteRecord, noteFlags) == 6);

static_assert(sizeof(EntryRecord) == 146);
static_assert(offsetof(EntryRecord, hostBytes0) == 0);
static_assert(offsetof(EntryRecord, duration) == 4);
static_assert(offsetof(EntryRecord, hostBytes6) == 6);
static_assert(offsetof(EntryRecord, flags) == 8);
static_assert(offsetof(EntryRecord, hostBytes12) == 12);
static_assert(offsetof(EntryRecord, noteCount) == 14);
static_assert(offsetof(EntryRecord, notes) == 16);
static_assert(offsetof(EntryRecord, position) == 136);
static_assert(offsetof(EntryRecord, hostBytes140) == 140);

// The same layout on every target; only the pointer's width follows it: 24 bytes where pointers are 8 (the
// .fxt's x64), 20 under WebAssembly's 4-byte pointers.
static_assert(sizeof(EntryRecord*) == 8 || sizeof(EntryRecord*) == 4);
static_assert(sizeof(EntryFrame) == 16 + sizeof(EntryRecord*));
static_assert(offsetof(EntryFrame, listId) == 0);
static_assert(offsetof(EntryFrame, slot) == 2);
static_assert(offsetof(EntryFrame, hostBytes4) == 4);
static_assert(offsetof(EntryFrame, layer) == 6);
static_assert(offsetof(EntryFrame, hostBytes8) == 8);
static_assert(offsetof(EntryFrame, noWriteBack) == 10);
static_assert(offsetof(EntryFrame, hostBytes12) == 12);
static_assert(offsetof(EntryFrame, entries) == 14);
static_assert(offsetof(EntryFrame, entryCount) == 14 + sizeof(EntryRecord*));

static_assert(sizeof(RegionRecord) == 20);
static_assert(offsetof(RegionRecord, startListId) == 0);
static_assert(offsetof(RegionRecord, startSlot) == 2);
static_assert(offsetof(RegionRecord, startMeasure) == 4);
static_assert(offsetof(RegionRecord, startPosition) == 6);
static_assert(offsetof(RegionRecord, endListId) == 10);
static_assert(offsetof(RegionRecord, endSlot) == 12);
static_assert(offsetof(RegionRecord, endMeasure) == 14);
static_assert(offsetof(RegionRecord, endPosition) == 16);

}  // namespace host
