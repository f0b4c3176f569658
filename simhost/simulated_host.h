// The simulated Finale host: the ten FX_ functions over a Document, keeping the host's side of their
// contracts, with a call log and the contract checker for the plug-in's side. Used by every test that
// runs plug-in code against a host, by the host program, the fuzzer and the benchmark.
//
// Typical use (tests/support/sim_host_fixture.h wraps this):
//   simhost::SimulatedHost host(document);   // takes a copy; host.document() is what the plug-in edits
//   host.Install();                          // the plug-in's binding now finds this host
//   host.Invoke(1);                          // FinaleExtensionInvoke on the document's selection
//   EXPECT_THAT(host.Violations(), IsEmpty());
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/records.h"
#include "simhost/document.h"
#include "simhost/host_call.h"
#include "simhost/host_config.h"

namespace simhost {

class PluginLibrary;

// The most records one frame holds (EntryFrame::entryCount is 16 bits): FX_LoadTGF serves only the first
// kMaxFrameEntries of a longer layer, so a document must hold no longer one.
inline constexpr int kMaxFrameEntries = INT16_MAX;

// A document that a host serves without copying it: see SimulatedHost(BaseDocument, HostConfig).
struct BaseDocument {
  const Document& document;
};

class SimulatedHost {
 public:
  explicit SimulatedHost(Document document = {}, HostConfig config = {});
  // Over base.document, which must outlive the host and not change while it is used: the plug-in sees what
  // SimulatedHost(base.document, config) would show it, but a layer is copied only when the plug-in saves
  // it. Until CompleteDocument(), document() holds base.document's answers and staves and only the layers
  // saved so far. For a command over a large document that must stay as it was (musicxml/score_run.h).
  SimulatedHost(BaseDocument base, HostConfig config);
  SimulatedHost(const SimulatedHost&) = delete;
  SimulatedHost& operator=(const SimulatedHost&) = delete;
  // Uninstalls the host if it is installed and gives back all memory, frames not freed included.
  ~SimulatedHost();

  // Makes this host what SimulatedHost(base, config) would be (installed or not as before), keeping its
  // storage for the next invocation: frames, record blocks and the call log's room are reused, so that a
  // host serving invocation after invocation (the fuzz target) allocates almost nothing. Read Violations()
  // first: the checks of what the host still holds are dropped with it.
  void Reset(BaseDocument base, HostConfig config);

  // Makes this the host behind the exported FX_ functions. Natively it also replaces every simulated module
  // (and the platform's call log) with one module named config().moduleName that exports the functions not
  // in config().missingFunctions, and makes the binding forget its lookups. With config().resetBinding off
  // (after an earlier Install) it changes only the host behind the exports: the plug-in keeps the module,
  // and the functions, that it found. On Windows the program exports the functions itself (its .def
  // decides which).
  void Install();
  // The exported functions then answer as a host without document would (defaults: null, 0).
  void Uninstall();
  // The installed host, or null.
  static SimulatedHost* Current() { return current_; }

  Document& document() { return document_; }
  const Document& document() const { return document_; }
  // The document served in place (SimulatedHost(BaseDocument, HostConfig)) until CompleteDocument(), or null.
  const Document* base() const { return base_; }
  // Puts every layer of the base that the plug-in did not save into document(), which then holds what
  // SimulatedHost(base.document) would; the host has no base after it. Nothing for a host without a base.
  void CompleteDocument();
  // May be changed between calls (failing loads and saves take effect at the next call); the module name
  // and the missing functions take effect at the next Install().
  HostConfig& config() { return config_; }

  // Invokes a command the way the host does: FinaleExtensionInvoke(null, index, region), then EndInvocation.
  // Returns the plug-in's result.
  int32_t Invoke(const PluginLibrary& plugin, int16_t index, const host::RegionRecord* region);
#ifndef _WIN32
  // The same with the plug-in linked into this program; without a region, on the document's selection.
  int32_t Invoke(int16_t index, const host::RegionRecord* region);
  int32_t Invoke(int16_t index);
#endif
  // The end of an invocation: every frame still loaded is reported as a violation and taken back.
  void EndInvocation();
  int LoadedFrameCount() const { return loadedFrames_; }

  // The call log, in call order (empty while config().recordCalls is off).
  const std::vector<HostCall>& calls() const { return calls_; }
  std::vector<std::string> DescribeCalls() const;
  std::vector<std::string> DescribeCalls(host::HostFunctionId function) const;
  int CountCalls(host::HostFunctionId function) const;
  void ClearCalls() { calls_.clear(); }

  // Every violation of the plug-in's side of the contract so far, each reported once, in the order found.
  // Also looks for writes into frames after their free and into record storage a deletion released, as far
  // as that storage is still held (see kQuarantineBytes).
  std::vector<std::string> Violations();
  // Forgets the violations found so far; they are not reported again.
  void ClearViolations();

  // The ten host functions, as the exports call them: the host's own arguments, then the version word.
  host::EntryFrame* LoadTGF(void* unused, uint16_t slot, uint16_t measure, uint16_t layer, uint16_t loadFlag,
                            uint32_t version);
  int16_t SaveTGF(host::EntryFrame* frame, uint32_t version);
  int16_t DeleteEXENTRY(host::EntryFrame* frame, uint16_t index, uint16_t one, uint32_t version);
  void FreeTGF(host::EntryFrame* frame, uint32_t version);
  // Asked for every entry the plug-in builds: without log and checks, only the answer, inline.
  int16_t SlotToInst(uint16_t slot, uint16_t listId, uint32_t version) {
    if (!config_.recordCalls && !config_.checkContract && slotHint_ < document_.staves.size()) {
      const Staff& hinted = document_.staves[slotHint_];
      if (hinted.slot == static_cast<int16_t>(slot)) return hinted.listId == listId ? hinted.number : 0;
    }
    return SlotToInstInFull(slot, listId, version);
  }
  int16_t InstToSlot(uint16_t staff, uint16_t zero, uint32_t version);
  int16_t GetShowLayer(uint16_t layer, uint32_t version);
  int16_t GetCurrentEnigmaDocument(uint32_t version);
  int16_t GetMaxLayers(uint32_t version) {
    return !config_.recordCalls && !config_.checkContract ? document_.layerCount
                                                          : GetMaxLayersInFull(version);
  }
  int16_t GetCurERegions(void* scratch8, void* scratch24, host::RegionRecord* region, uint32_t version);

  struct Frame;  // one frame handed out; defined in simulated_host.cpp

  // While checking, storage the plug-in must not touch again (a freed frame, the records a deletion moved
  // away from) is held poisoned, up to about this many bytes; past it the oldest is checked once more and
  // given back (a freed frame's header address may then be handed out again, as a host would). Each block
  // is scanned when Violations() is asked and when it leaves, never at every call, so the checker's cost
  // is linear in the storage it checks.
  static constexpr size_t kQuarantineBytes = size_t{32} << 20;

 private:
  // Inline, so that with recording and checking off a call costs no more than its answer.
  HostCall* Record(host::HostFunctionId function, std::initializer_list<uintptr_t> args, uint32_t version) {
    if (!config_.recordCalls || (config_.recordFrameCallsOnly && !TakesAFrame(function))) return nullptr;
    return AppendCall(function, args, version);
  }
  void CheckVersion(host::HostFunctionId function, uint32_t version) {
    if (config_.checkContract && version != host::kHostCallVersion) ReportVersion(function, version);
  }
  static bool TakesAFrame(host::HostFunctionId function) {
    return function == host::HostFunctionId::FX_LoadTGF || function == host::HostFunctionId::FX_SaveTGF ||
           function == host::HostFunctionId::FX_DeleteEXENTRY || function == host::HostFunctionId::FX_FreeTGF;
  }
  HostCall* AppendCall(host::HostFunctionId function, std::initializer_list<uintptr_t> args,
                       uint32_t version);
  void ReportVersion(host::HostFunctionId function, uint32_t version);
  // Reports the message unless the same fault (the message itself when none is given) was reported before.
  void Violation(std::string message, const std::string& fault = {});
  // Document::FindSlot and FindStaff; while not checking, the last staff found is tried first.
  const Staff* StaffAtSlot(int slot);
  int16_t SlotToInstInFull(uint16_t slot, uint16_t listId, uint32_t version);
  int16_t GetMaxLayersInFull(uint32_t version);
  const Staff* StaffNumbered(int number);
  // The base's layer at key (null without a base or such a layer), the layer after the last one found tried
  // first: the plug-in goes through a region in the score's order.
  const LayerContents* BaseLayer(const LayerKey& key);
  // The document's layer for a save: added with the base's header bytes and noWriteBack, or with the
  // derived ones, when the document does not have it yet.
  LayerContents& SavedLayer(const LayerKey& key);
  // The frame behind an address the plug-in passed; null (after a violation) when it is not a loaded frame.
  Frame* Find(host::HostFunctionId function, host::EntryFrame* frame);
  // The header, the records in [firstRecord, endRecord) and the storage past the last record.
  void CheckFrame(Frame& frame, const char* when, int firstRecord = 0, int endRecord = INT_MAX);
  // One block held poisoned: the records a deletion moved away from, or a freed frame (header and records).
  struct Released {
    std::unique_ptr<host::EntryRecord[]> records;  // a deletion's; null for a freed frame
    size_t count = 0;                              // records at `records`
    Frame* freed = nullptr;                        // the freed frame, or null
    int serial = 0;                                // a deletion's frame, for the message
    LayerKey key;
  };
  void CheckReleased(const Released& block);
  void Quarantine(Released block);
  // The oldest block leaves the quarantine: a deletion's records go to the spare blocks, a freed frame
  // becomes spare.
  void Unquarantine(Released& block);
  void Release(Frame& frame);
  void MakeSpare(Frame& frame);
  Frame& NewFrame(int entryCount);
  // Record storage of exactly `count` records (the sanitizers then see a read past the end): a spare block of
  // that size when there is one, else a new one.
  std::unique_ptr<host::EntryRecord[]> TakeRecords(size_t count);
  // Keeps a block for reuse, up to kSpareRecordBytes in all and for blocks up to kSpareRecordCount records;
  // under AddressSanitizer a spare block is unaddressable until handed out again.
  void GiveBackRecords(std::unique_ptr<host::EntryRecord[]> records, size_t count);
  static constexpr size_t kSpareRecordCount = 256;
  static constexpr size_t kSpareRecordBytes = size_t{8} << 20;

  static SimulatedHost* current_;  // behind the exported functions

  Document document_;
  const Document* base_ = nullptr;  // not owned; see SimulatedHost(BaseDocument, HostConfig)
  std::map<LayerKey, LayerContents>::const_iterator baseHint_;  // into base_->layers, while there is a base
  HostConfig config_;
  std::vector<HostCall> calls_;
  std::vector<std::string> violations_;
  std::set<std::string> reported_;
  std::vector<std::unique_ptr<Frame>> frames_;  // every frame made, loaded, freed or spare
  std::unordered_map<const host::EntryFrame*, Frame*> framesByAddress_;  // every frame in frames_
  std::vector<Frame*> spareFrames_;  // freed frames for reuse (while checking, once out of the quarantine)
  std::vector<std::vector<std::unique_ptr<host::EntryRecord[]>>> spareRecords_;  // by record count
  size_t spareRecordBytes_ = 0;
  std::deque<Released> quarantine_;  // oldest first
  size_t quarantinedBytes_ = 0;
  int loadedFrames_ = 0;
  int nextSerial_ = 1;
  size_t slotHint_ = 0;   // index into document_.staves of the last staff found by slot
  size_t staffHint_ = 0;  // the same, by number
};

}  // namespace simhost
