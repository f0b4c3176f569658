// FCNoteEntryCell: the music of one measure of one staff. It loads one frame per selected layer, wraps every
// record in an FCNoteEntry, deletes zero-duration entries and writes the frames back. It owns its frames and
// gives each back through the host exactly once.
#pragma once

#include <cstdint>

#include "host/records.h"
#include "score/frame_operations.h"
#include "score/note_entry_collection.h"

class FCNoteEntryCell : public __FCNoteEntryCollection {
 public:
  static constexpr int kMaxLayers = 20;

  FCNoteEntryCell(int32_t measure, int32_t staff)
      : __FCNoteEntryCollection(entrySlots_, kInlineEntries), measure(measure), staff(staff) {}
  FCNoteEntryCell(const FCNoteEntryCell&) = delete;
  FCNoteEntryCell& operator=(const FCNoteEntryCell&) = delete;
  // Deletes the entries and frees every frame.
  ~FCNoteEntryCell() override;

  const char* ClassName() const override;

  // Releases what an earlier Load left, then loads the frames of the layers that layerMode selects and builds
  // the entries. False when the host gives no frame for a selected layer; the cell is then empty.
  bool Load();
  // Remakes every entry from the loaded frames: layer by layer, each in record order, linked within its
  // layer.
  void BuildEntries();
  // Deletes every zero-duration entry from its frame, from the last to the first, saving the frame after each
  // deletion; after each the host is asked as by BuildEntries, and the entries are made anew after the last.
  // Frames marked noWriteBack keep theirs. False, at once, when an entry's record is no longer in its frame.
  bool RemoveZeroDurationEntries();
  // Saves every loaded frame not marked noWriteBack, all of them even after a failure; false if any failed.
  bool Save();

  // What normalising may still change in each frame, by layer; every frame whole when made.
  struct Unsettled {
    score::UnsettledRecords ofLayer[kMaxLayers];
  };
  // RemoveZeroDurationEntries and Save for the browser, which saves right after the deletions, changing no
  // record in between, and then reads no entry: unsettled carries from the one to the other, so that Save
  // normalises only what the deletions left unsettled, and the rebuild after the last deletion, like those
  // between deletions, makes only its host calls. After a deletion the cell therefore holds no entry objects
  // (HeldEntryCount counts those it would hold). The same host calls and bytes as the two calls above.
  bool RemoveZeroDurationEntries(Unsettled& unsettled);
  bool Save(Unsettled& unsettled);
  // The entries the cell holds, those that a last rebuild made only the host calls of counted as held.
  int32_t HeldEntryCount() const { return GetCount() + askedEntries_; }
  // Deletes every entry and gives every frame back, also those above a layer count that dropped since Load.
  void ReleaseFrames();

  host::EntryFrame* frames[kMaxLayers] = {};  // by layer; owned, null where not loaded
  int32_t measure;                            // its low 16 bits go to FX_LoadTGF
  int32_t staff;                              // its low 16 bits go to FX_InstToSlot
  // -3 none, -2 hidden, -1 all, 0 shown, 1..4 one layer, otherwise a mask of bits 8..11.
  int32_t layerMode = 0;
  bool loadFlag = true;  // passed to FX_LoadTGF as 1 or 0

 private:
  // The host calls of BuildEntries, in the same order, for a rebuild whose entries nothing would read; the
  // layers it went through, frames or not.
  int16_t AskAsBuildEntries() const;
  bool RemoveZeroDurations(Unsettled& unsettled, bool buildLast);
  bool IsLayerSelected(int16_t layer) const;
  // The layer whose slot holds frame; -1 for a frame that is not the cell's.
  int FrameIndex(const host::EntryFrame* frame) const;

  // The collection's array while its capacity is at most this: every growth of a cell of up to 100
  // entries (the first growth step's range) stays in the cell.
  static constexpr int32_t kInlineEntries = 100;
  __FCBase* entrySlots_[kInlineEntries];

  int16_t builtLayers_ = 0;   // the layers the last rebuild went through, frames or not
  int32_t askedEntries_ = 0;  // the entries a last rebuild made only the host calls of; 0 once any is built
};
