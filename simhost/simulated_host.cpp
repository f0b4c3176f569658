// The simulated host and its contract checker; see simhost/simulated_host.h.
#include "simhost/simulated_host.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "simhost/carried_bytes.h"
#include "simhost/host_bytes.h"
#include "simhost/host_exports.h"
#include "simhost/plugin_library.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "host/host_binding_testing.h"
#include "host/simulated_modules.h"
#include "plugin/entry_points.h"
#endif

#include "framework/address_sanitizer.h"

namespace simhost {

using host::HostFunctionId;

namespace {

#ifndef _WIN32
bool moduleRegistered = false;  // Install has registered a simulated module in this process
#endif

// Written over memory the plug-in must no longer touch; a later difference is a write after release.
constexpr uint8_t kPoison = 0xDD;

// The memory behind a handed-out frame address: the 24 bytes the plug-in knows, then the host's own.
struct FrameMemory {
  host::EntryFrame header;
  SimulatedHost::Frame* owner;
};
static_assert(offsetof(FrameMemory, header) == 0);

// The header field that holds byte `offset` of the header.
const char* HeaderField(size_t offset) {
  using host::EntryFrame;
  if (offset < offsetof(EntryFrame, slot)) return "listId";
  if (offset < offsetof(EntryFrame, hostBytes4)) return "slot";
  if (offset < offsetof(EntryFrame, layer)) return "host bytes 4..5";
  if (offset < offsetof(EntryFrame, hostBytes8)) return "layer";
  if (offset < offsetof(EntryFrame, noWriteBack)) return "host bytes 8..9";
  if (offset < offsetof(EntryFrame, hostBytes12)) return "noWriteBack";
  if (offset < offsetof(EntryFrame, entries)) return "host bytes 12..13";
  if (offset < offsetof(EntryFrame, entryCount)) return "entries";
  return "entryCount";
}

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
  return text;
}

const char* Name(HostFunctionId function) { return host::kHostFunctionNames[static_cast<int>(function)]; }

// The offset of the first byte in [begin, begin + size) that is not kPoison, or -1. Eight bytes at a time.
long FirstUnpoisoned(const void* begin, size_t size) {
  constexpr uint64_t kPoisonWord = 0x0101010101010101ull * kPoison;
  const auto* bytes = static_cast<const uint8_t*>(begin);
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if (word != kPoisonWord) break;
  }
  for (; i < size; ++i) {
    if (bytes[i] != kPoison) return static_cast<long>(i);
  }
  return -1;
}

// Storage the host keeps for reuse is unaddressable under AddressSanitizer while spare, so that a touch
// through an address from before is reported at once.
using framework::PoisonForAsan;
using framework::UnpoisonForAsan;

// What a spare block of `count` records counts for; an empty one counts as one record.
size_t SpareCost(size_t count) { return std::max<size_t>(count, 1) * sizeof(host::EntryRecord); }

std::string FrameName(int serial, const LayerKey& key) {
  return "frame#" + std::to_string(serial) + " (" + ToString(key) + ")";
}

}  // namespace

struct SimulatedHost::Frame {
  std::unique_ptr<FrameMemory> memory;
  std::unique_ptr<host::EntryRecord[]> records;
  int capacity = 0;  // records allocated at `records`
  int count = 0;     // records the host holds; entryCount as the host last set it
  LayerKey key;
  int serial = 0;
  bool loaded = false;
  // While not checking: the layer's contents in the document, for the save (null: the document had none,
  // or the layer is still the base's).
  LayerContents* contents = nullptr;

  // Kept while checking.
  host::EntryFrame expected{};  // the header as the host last wrote it
  // Two copies of the records, less the deleted ones, in one block: as handed out, then as the last check
  // saw them (a record unchanged since needs no new check).
  std::unique_ptr<host::EntryRecord[]> copies;
  size_t copiesRoom = 0;           // records allocated at copies, twice those loaded
  host::EntryFrame freedHeader{};  // the header as poisoned at the free

  host::EntryFrame& header() { return memory->header; }
  host::EntryRecord* handedOut() { return copies.get(); }
  host::EntryRecord* lastChecked() { return copies.get() + copiesRoom / 2; }
  std::string Name() const { return FrameName(serial, key); }
};

SimulatedHost::SimulatedHost(Document document, HostConfig config)
    : document_(std::move(document)), config_(std::move(config)) {}

SimulatedHost::SimulatedHost(BaseDocument base, HostConfig config)
    : base_(&base.document), baseHint_(base.document.layers.end()), config_(std::move(config)) {
  // Every field of the document but its layers.
  document_.documentId = base.document.documentId;
  document_.layerCount = base.document.layerCount;
  document_.shownLayers = base.document.shownLayers;
  document_.selection = base.document.selection;
  document_.staves = base.document.staves;
}

void SimulatedHost::CompleteDocument() {
  if (base_ == nullptr) return;
  std::map<LayerKey, LayerContents> saved = std::move(document_.layers);
  std::map<LayerKey, LayerContents>& layers = document_.layers;
  layers.clear();
  // Both maps in key order: each layer goes in at the end; the saved ones keep their nodes, so that
  // addresses into them stay valid.
  auto next = saved.begin();
  for (const auto& [key, contents] : base_->layers) {
    while (next != saved.end() && next->first < key) layers.insert(layers.end(), saved.extract(next++));
    if (next != saved.end() && next->first == key) {
      layers.insert(layers.end(), saved.extract(next++));
    } else {
      layers.emplace_hint(layers.end(), key, contents);
    }
  }
  while (next != saved.end()) layers.insert(layers.end(), saved.extract(next++));
  base_ = nullptr;
}

const LayerContents* SimulatedHost::BaseLayer(const LayerKey& key) {
  if (base_ == nullptr) return nullptr;
  const std::map<LayerKey, LayerContents>& layers = base_->layers;
  if (baseHint_ != layers.end()) {
    if (baseHint_->first == key) return &baseHint_->second;
    const auto next = std::next(baseHint_);
    if (next != layers.end() && next->first == key) {
      baseHint_ = next;
      return &next->second;
    }
  }
  const auto found = layers.find(key);
  if (found == layers.end()) return nullptr;
  baseHint_ = found;
  return &found->second;
}

LayerContents& SimulatedHost::SavedLayer(const LayerKey& key) {
  std::map<LayerKey, LayerContents>& layers = document_.layers;
  const auto at = layers.empty() || layers.rbegin()->first < key ? layers.end() : layers.lower_bound(key);
  if (at != layers.end() && at->first == key) return at->second;
  const LayerContents* base = BaseLayer(key);
  LayerContents contents;
  contents.headerHostBytes = base != nullptr ? base->headerHostBytes : DerivedHeaderHostBytes(key);
  contents.noWriteBack = base != nullptr ? base->noWriteBack : 0;
  return layers.emplace_hint(at, key, std::move(contents))->second;
}

SimulatedHost::~SimulatedHost() { Uninstall(); }

void SimulatedHost::Reset(BaseDocument base, HostConfig config) {
  for (const auto& frame : frames_) {
    if (!frame->loaded) continue;
    frame->loaded = false;
    GiveBackRecords(std::move(frame->copies), frame->copiesRoom);
    frame->copiesRoom = 0;
    MakeSpare(*frame);
  }
  loadedFrames_ = 0;
  for (Released& block : quarantine_) Unquarantine(block);
  quarantine_.clear();
  quarantinedBytes_ = 0;
  calls_.clear();
  violations_.clear();
  reported_.clear();

  document_.documentId = base.document.documentId;
  document_.layerCount = base.document.layerCount;
  document_.shownLayers = base.document.shownLayers;
  document_.selection = base.document.selection;
  document_.staves = base.document.staves;
  document_.layers.clear();
  base_ = &base.document;
  baseHint_ = base.document.layers.end();
  config_ = std::move(config);
  nextSerial_ = 1;
  slotHint_ = 0;
  staffHint_ = 0;
}

SimulatedHost* SimulatedHost::current_ = nullptr;

void SimulatedHost::Install() {
#ifdef _WIN32
  // The program's own export table decides which functions the plug-in finds.
  const HMODULE self = ::GetModuleHandleA(nullptr);
  config_.missingFunctions = 0;
  for (int i = 0; i < host::kHostFunctionCount; ++i) {
    const auto id = static_cast<HostFunctionId>(i);
    if (reinterpret_cast<platform::ProcAddress>(::GetProcAddress(self, host::kHostFunctionNames[i])) !=
        ExportedFunction(id)) {
      config_.missingFunctions |= FunctionBit(id);
    }
  }
#else
  // A module handle stays valid only while its module stays registered: without the reset the plug-in keeps
  // the module it found, so the table is left as it is and only the host behind the exports changes.
  if (!config_.resetBinding && moduleRegistered) {
    current_ = this;
    return;
  }
  platform::ClearSimulatedModules();
  std::vector<platform::SimulatedExport> exports;
  for (int i = 0; i < host::kHostFunctionCount; ++i) {
    const auto id = static_cast<HostFunctionId>(i);
    if ((config_.missingFunctions & FunctionBit(id)) == 0) {
      exports.push_back({host::kHostFunctionNames[i], ExportedFunction(id)});
    }
  }
  platform::RegisterSimulatedModule(config_.moduleName, std::move(exports));
  moduleRegistered = true;
  if (config_.resetBinding) host::ResetHostBindingForTesting();
#endif
  current_ = this;
}

void SimulatedHost::Uninstall() {
  if (current_ == this) current_ = nullptr;
}

// --- Invocation ------------------------------------------------------------------------------------------

int32_t SimulatedHost::Invoke(const PluginLibrary& plugin, int16_t index, const host::RegionRecord* region) {
  if (plugin.invoke == nullptr) return 0;
  const int32_t result = plugin.invoke(nullptr, index, region);
  EndInvocation();
  return result;
}

#ifndef _WIN32
int32_t SimulatedHost::Invoke(int16_t index, const host::RegionRecord* region) {
  const int32_t result = FinaleExtensionInvoke(nullptr, index, region);
  EndInvocation();
  return result;
}

int32_t SimulatedHost::Invoke(int16_t index) {
  const host::RegionRecord selection = document_.selection;
  return Invoke(index, &selection);
}
#endif

void SimulatedHost::EndInvocation() {
  if (loadedFrames_ == 0) return;
  for (const auto& frame : frames_) {
    if (!frame->loaded) continue;
    // Serials are unique, so the message needs no look-up among those reported.
    if (config_.checkContract)
      violations_.push_back(frame->Name() + " still loaded when the invocation returned");
    Release(*frame);
  }
}

// --- Call log and violations -----------------------------------------------------------------------------

std::vector<std::string> SimulatedHost::DescribeCalls() const {
  std::vector<std::string> lines;
  for (const HostCall& call : calls_) lines.push_back(Describe(call));
  return lines;
}

std::vector<std::string> SimulatedHost::DescribeCalls(HostFunctionId function) const {
  std::vector<std::string> lines;
  for (const HostCall& call : calls_) {
    if (call.function == function) lines.push_back(Describe(call));
  }
  return lines;
}

int SimulatedHost::CountCalls(HostFunctionId function) const {
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                        [&](const HostCall& call) { return call.function == function; }));
}

std::vector<std::string> SimulatedHost::Violations() {
  if (config_.checkContract) {
    for (const Released& block : quarantine_) CheckReleased(block);
  }
  return violations_;
}

void SimulatedHost::ClearViolations() { violations_.clear(); }

HostCall* SimulatedHost::AppendCall(HostFunctionId function, std::initializer_list<uintptr_t> args,
                                    uint32_t version) {
  HostCall call;
  call.function = function;
  call.version = version;
  for (uintptr_t arg : args) call.args[call.argCount++] = arg;
  calls_.push_back(call);
  return &calls_.back();
}

void SimulatedHost::Violation(std::string message, const std::string& fault) {
  if (reported_.insert(fault.empty() ? message : fault).second) violations_.push_back(std::move(message));
}

void SimulatedHost::ReportVersion(HostFunctionId function, uint32_t version) {
  Violation(std::string(Name(function)) + " called with version word " + Hex32(version) + ", not " +
            Hex32(host::kHostCallVersion));
}

// Slots and numbers are unique within a document, so the hint finds what the search would; it is used only
// while not checking, where nothing but speed depends on the host.
const Staff* SimulatedHost::StaffAtSlot(int slot) {
  const std::vector<Staff>& staves = document_.staves;
  if (!config_.checkContract && slotHint_ < staves.size() && staves[slotHint_].slot == slot)
    return &staves[slotHint_];
  const Staff* staff = document_.FindSlot(slot);
  if (staff != nullptr) slotHint_ = static_cast<size_t>(staff - staves.data());
  return staff;
}

const Staff* SimulatedHost::StaffNumbered(int number) {
  const std::vector<Staff>& staves = document_.staves;
  if (!config_.checkContract && staffHint_ < staves.size() && staves[staffHint_].number == number)
    return &staves[staffHint_];
  const Staff* staff = document_.FindStaff(number);
  if (staff != nullptr) staffHint_ = static_cast<size_t>(staff - staves.data());
  return staff;
}

// --- Frames ----------------------------------------------------------------------------------------------

SimulatedHost::Frame& SimulatedHost::NewFrame(int entryCount) {
  Frame* frame = nullptr;
  if (!spareFrames_.empty()) {
    frame = spareFrames_.back();
    spareFrames_.pop_back();
    UnpoisonForAsan(frame->memory.get(), sizeof(FrameMemory));
  } else {
    frames_.push_back(std::make_unique<Frame>());
    frame = frames_.back().get();
    frame->memory = std::make_unique<FrameMemory>();
    frame->memory->owner = frame;
    framesByAddress_.emplace(&frame->header(), frame);
  }
  // Checked frames get storage of exactly their size, so that the sanitizers see a record read past the end.
  if (config_.checkContract ? frame->capacity != entryCount || !frame->records
                            : frame->capacity < entryCount || !frame->records) {
    GiveBackRecords(std::move(frame->records), static_cast<size_t>(frame->capacity));
    frame->records = TakeRecords(static_cast<size_t>(entryCount));
    frame->capacity = entryCount;
  }
  return *frame;
}

SimulatedHost::Frame* SimulatedHost::Find(HostFunctionId function, host::EntryFrame* address) {
  if (address == nullptr) {
    if (config_.checkContract) Violation(std::string(Name(function)) + " given a null frame");
    return nullptr;
  }
  if (!config_.checkContract) return reinterpret_cast<FrameMemory*>(address)->owner;
  // A frame freed earlier is still known (and reported as freed) when its address comes back.
  const auto it = framesByAddress_.find(address);
  if (it == framesByAddress_.end()) {
    Violation(std::string(Name(function)) + " given an address that no FX_LoadTGF gave out");
    return nullptr;
  }
  return it->second;
}

// A fault found at one check is not reported again at the next (a save, then the free).
void SimulatedHost::CheckFrame(Frame& frame, const char* when, int firstRecord, int endRecord) {
  // The name is made only for a fault: this runs at every save, deletion and free.
  const auto report = [&](const std::string& fault) {
    const std::string name = frame.Name() + ": ";
    Violation(std::string(when) + ": " + name + fault, name + fault);
  };
  const auto* now = reinterpret_cast<const uint8_t*>(&frame.header());
  const auto* expected = reinterpret_cast<const uint8_t*>(&frame.expected);
  for (int i = 0; i < static_cast<int>(sizeof(host::EntryFrame)); ++i) {
    if (now[i] != expected[i])
      report(std::string("header ") + HeaderField(i) + " (byte " + std::to_string(i) + ") was changed");
  }
  if (frame.memory->owner != &frame) report("written past the 24 bytes of its header");
  for (int j = std::max(firstRecord, 0); j < std::min(endRecord, frame.count); ++j) {
    host::EntryRecord& seen = frame.lastChecked()[j];
    if (std::memcmp(&seen, &frame.records[j], sizeof seen) == 0) continue;
    for (const std::string& fault : CheckCarriedEntry(frame.handedOut()[j], frame.records[j])) {
      report("record " + std::to_string(j) + ": " + fault);
    }
    seen = frame.records[j];
  }
  if (frame.capacity > frame.count) {
    const long at =
        FirstUnpoisoned(&frame.records[frame.count],
                        static_cast<size_t>(frame.capacity - frame.count) * sizeof(host::EntryRecord));
    if (at >= 0) {
      report("written past its last record, into storage a deletion released (record " +
             std::to_string(frame.count + at / static_cast<long>(sizeof(host::EntryRecord))) + ")");
    }
  }
}

// Released record storage and freed frames must still hold their poison.
void SimulatedHost::CheckReleased(const Released& block) {
  if (block.freed == nullptr) {
    if (FirstUnpoisoned(block.records.get(), block.count * sizeof(host::EntryRecord)) >= 0)
      Violation(FrameName(block.serial, block.key) +
                ": written through a record address from before an FX_DeleteEXENTRY");
    return;
  }
  const Frame& frame = *block.freed;
  const auto* now = reinterpret_cast<const uint8_t*>(&frame.memory->header);
  const auto* kept = reinterpret_cast<const uint8_t*>(&frame.freedHeader);
  for (int i = 0; i < static_cast<int>(sizeof(host::EntryFrame)); ++i) {
    if (now[i] != kept[i]) {
      Violation(frame.Name() + ": header " + HeaderField(i) + " written after its FX_FreeTGF");
      break;
    }
  }
  const long at =
      FirstUnpoisoned(frame.records.get(), static_cast<size_t>(frame.capacity) * sizeof(host::EntryRecord));
  if (at >= 0) {
    Violation(frame.Name() + ": record " + std::to_string(at / static_cast<long>(sizeof(host::EntryRecord))) +
              " written after its FX_FreeTGF");
  }
}

namespace {

// What a held block counts for in the quarantine: its records and a freed frame's bookkeeping (so that many
// empty frames are bounded as well).
size_t QuarantineCost(const SimulatedHost::Frame* freed, size_t count) {
  return count * sizeof(host::EntryRecord) + (freed != nullptr ? sizeof(SimulatedHost::Frame) : 0);
}

}  // namespace

// Past the quarantine's size the oldest blocks get their last check and go.
void SimulatedHost::Quarantine(Released block) {
  quarantinedBytes_ += QuarantineCost(block.freed, block.count);
  quarantine_.push_back(std::move(block));
  while (quarantinedBytes_ > kQuarantineBytes && quarantine_.size() > 1) {
    CheckReleased(quarantine_.front());
    Unquarantine(quarantine_.front());
    quarantine_.pop_front();
  }
}

void SimulatedHost::Unquarantine(Released& block) {
  quarantinedBytes_ -= QuarantineCost(block.freed, block.count);
  if (block.freed != nullptr) {
    MakeSpare(*block.freed);
  } else {
    GiveBackRecords(std::move(block.records), block.count);
  }
}

// A freed frame's address may then be handed out again, as a host would; its records go to the spare blocks.
void SimulatedHost::MakeSpare(Frame& frame) {
  GiveBackRecords(std::move(frame.records), static_cast<size_t>(frame.capacity));
  frame.capacity = 0;
  if (config_.checkContract) PoisonForAsan(frame.memory.get(), sizeof(FrameMemory));
  spareFrames_.push_back(&frame);
}

std::unique_ptr<host::EntryRecord[]> SimulatedHost::TakeRecords(size_t count) {
  if (count < spareRecords_.size() && !spareRecords_[count].empty()) {
    std::unique_ptr<host::EntryRecord[]> records = std::move(spareRecords_[count].back());
    spareRecords_[count].pop_back();
    spareRecordBytes_ -= SpareCost(count);
    UnpoisonForAsan(records.get(), count * sizeof(host::EntryRecord));
    return records;
  }
  return std::make_unique<host::EntryRecord[]>(count);
}

void SimulatedHost::GiveBackRecords(std::unique_ptr<host::EntryRecord[]> records, size_t count) {
  if (!records || count > kSpareRecordCount || spareRecordBytes_ + SpareCost(count) > kSpareRecordBytes)
    return;
  if (spareRecords_.size() <= count) spareRecords_.resize(count + 1);
  PoisonForAsan(records.get(), count * sizeof(host::EntryRecord));
  spareRecordBytes_ += SpareCost(count);
  spareRecords_[count].push_back(std::move(records));
}

void SimulatedHost::Release(Frame& frame) {
  frame.loaded = false;
  --loadedFrames_;
  if (config_.checkContract) {
    // Quarantined, poisoned; the records address stays valid so that a late read finds poison.
    host::EntryRecord* const records = frame.records.get();
    std::memset(&frame.header(), kPoison, sizeof(host::EntryFrame));
    frame.header().entries = records;
    frame.freedHeader = frame.header();
    std::memset(static_cast<void*>(records), kPoison,
                static_cast<size_t>(frame.capacity) * sizeof(host::EntryRecord));
    GiveBackRecords(std::move(frame.copies), frame.copiesRoom);
    frame.copiesRoom = 0;
    Released block;
    block.count = static_cast<size_t>(frame.capacity);
    block.freed = &frame;
    Quarantine(std::move(block));
    return;
  }
  spareFrames_.push_back(&frame);
}

// --- The ten host functions ------------------------------------------------------------------------------

host::EntryFrame* SimulatedHost::LoadTGF(void* unused, uint16_t slot, uint16_t measure, uint16_t layer,
                                         uint16_t loadFlag, uint32_t version) {
  HostCall* call = Record(HostFunctionId::FX_LoadTGF,
                          {reinterpret_cast<uintptr_t>(unused), slot, measure, layer, loadFlag}, version);
  CheckVersion(HostFunctionId::FX_LoadTGF, version);
  if (config_.checkContract) {
    if (unused != nullptr) Violation("FX_LoadTGF given a first argument that is not null");
    if (loadFlag > 1)
      Violation("FX_LoadTGF given loadFlag " + std::to_string(loadFlag) + " (0 or 1 expected)");
  }
  const Staff* staff = StaffAtSlot(static_cast<int16_t>(slot));
  if (staff == nullptr) return nullptr;
  const LayerKey key{staff->number, static_cast<int16_t>(measure), static_cast<int16_t>(layer)};
  if (!config_.failingLoads.empty() && config_.failingLoads.count(key) != 0) return nullptr;

  // A key past the document's last layer is not in it: over a base read in order, nothing is searched.
  std::map<LayerKey, LayerContents>& layers = document_.layers;
  const auto found = layers.empty() || layers.rbegin()->first < key ? layers.end() : layers.find(key);
  LayerContents* const own = found == layers.end() ? nullptr : &found->second;
  // What the plug-in sees: the document's layer, else the base's (not yet saved).
  const LayerContents* const contents = own != nullptr ? own : BaseLayer(key);
  const int count = contents == nullptr
                        ? 0
                        : static_cast<int>(std::min<size_t>(contents->entries.size(), kMaxFrameEntries));
  Frame& frame = NewFrame(count);
  frame.key = key;
  frame.contents = config_.checkContract ? nullptr : own;
  frame.serial = nextSerial_++;
  frame.loaded = true;
  frame.count = count;
  if (count > 0)
    std::memcpy(static_cast<void*>(frame.records.get()), contents->entries.data(),
                count * sizeof(host::EntryRecord));

  host::EntryFrame& header = frame.header();
  std::memset(&header, 0, sizeof header);
  header.listId = staff->listId;
  header.slot = slot;
  header.layer = layer;
  header.noWriteBack = contents == nullptr ? 0 : contents->noWriteBack;
  const std::array<uint8_t, 6> hostBytes =
      contents == nullptr ? DerivedHeaderHostBytes(key) : contents->headerHostBytes;
  std::memcpy(header.hostBytes4, &hostBytes[0], 2);
  std::memcpy(header.hostBytes8, &hostBytes[2], 2);
  std::memcpy(header.hostBytes12, &hostBytes[4], 2);
  header.entries = frame.records.get();
  header.entryCount = static_cast<int16_t>(count);

  if (config_.checkContract) {
    frame.expected = header;
    GiveBackRecords(std::move(frame.copies), frame.copiesRoom);
    frame.copiesRoom = 2 * static_cast<size_t>(count);
    frame.copies = TakeRecords(frame.copiesRoom);
    if (count > 0) {
      std::memcpy(static_cast<void*>(frame.handedOut()), frame.records.get(),
                  count * sizeof(host::EntryRecord));
      std::memcpy(static_cast<void*>(frame.lastChecked()), frame.records.get(),
                  count * sizeof(host::EntryRecord));
    }
  }
  ++loadedFrames_;
  if (call != nullptr) {
    call->result = static_cast<int64_t>(reinterpret_cast<uintptr_t>(&header));
    call->frame = frame.serial;
  }
  return &header;
}

int16_t SimulatedHost::SaveTGF(host::EntryFrame* address, uint32_t version) {
  HostCall* call = Record(HostFunctionId::FX_SaveTGF, {reinterpret_cast<uintptr_t>(address)}, version);
  CheckVersion(HostFunctionId::FX_SaveTGF, version);
  Frame* frame = Find(HostFunctionId::FX_SaveTGF, address);
  if (call != nullptr && frame != nullptr) call->frame = frame->serial;
  if (frame == nullptr) return 0;
  if (!frame->loaded) {
    if (config_.checkContract) Violation("FX_SaveTGF: " + frame->Name() + " saved after its FX_FreeTGF");
    return 0;
  }
  if (config_.checkContract) {
    CheckFrame(*frame, "FX_SaveTGF");
    if (frame->expected.noWriteBack != 0)
      Violation("FX_SaveTGF: " + frame->Name() + " saved although noWriteBack is set");
  }
  if (config_.failAllSaves ||
      (!config_.failingSaves.empty() && config_.failingSaves.count(frame->key) != 0)) {
    return 0;
  }
  LayerContents& layer = frame->contents != nullptr ? *frame->contents : SavedLayer(frame->key);
  if (!config_.checkContract) frame->contents = &layer;
  layer.entries.assign(frame->records.get(), frame->records.get() + frame->count);
  if (call != nullptr) call->result = 1;
  return 1;
}

int16_t SimulatedHost::DeleteEXENTRY(host::EntryFrame* address, uint16_t index, uint16_t one,
                                     uint32_t version) {
  HostCall* call =
      Record(HostFunctionId::FX_DeleteEXENTRY, {reinterpret_cast<uintptr_t>(address), index, one}, version);
  CheckVersion(HostFunctionId::FX_DeleteEXENTRY, version);
  Frame* frame = Find(HostFunctionId::FX_DeleteEXENTRY, address);
  if (call != nullptr && frame != nullptr) call->frame = frame->serial;
  if (frame == nullptr) return 0;
  const bool checking = config_.checkContract;
  if (!frame->loaded) {
    if (checking) Violation("FX_DeleteEXENTRY: " + frame->Name() + " deleted from after its FX_FreeTGF");
    return 0;
  }
  if (checking) {
    if (one != 1)
      Violation("FX_DeleteEXENTRY given " + std::to_string(one) + " as its third argument, not 1");
    // Only the record that goes: the others stay in the frame, to be checked at the save or the free, so
    // that the checks cost no more than once per record and save whatever the number of deletions.
    CheckFrame(*frame, "FX_DeleteEXENTRY", index, index + 1);
    if (frame->expected.noWriteBack != 0) {
      Violation("FX_DeleteEXENTRY: " + frame->Name() + " deleted from although noWriteBack is set");
    }
  }
  if (index >= frame->count) {
    if (checking) {
      Violation("FX_DeleteEXENTRY: " + frame->Name() + ": index " + std::to_string(index) +
                " is not below entryCount " + std::to_string(frame->count));
    }
    return 0;
  }
  const size_t recordSize = sizeof(host::EntryRecord);
  const int remaining = frame->count - 1;
  if (checking && config_.relocateOnDelete) {
    std::unique_ptr<host::EntryRecord[]> moved = TakeRecords(static_cast<size_t>(remaining));
    std::memcpy(static_cast<void*>(moved.get()), frame->records.get(), index * recordSize);
    std::memcpy(static_cast<void*>(moved.get() + index), frame->records.get() + index + 1,
                (remaining - index) * recordSize);
    std::memset(static_cast<void*>(frame->records.get()), kPoison,
                static_cast<size_t>(frame->capacity) * recordSize);
    Released block;
    block.records = std::move(frame->records);
    block.count = static_cast<size_t>(frame->capacity);
    block.serial = frame->serial;
    block.key = frame->key;
    Quarantine(std::move(block));
    frame->records = std::move(moved);
    frame->capacity = remaining;
  } else {
    std::memmove(static_cast<void*>(frame->records.get() + index), frame->records.get() + index + 1,
                 (remaining - index) * recordSize);
    if (checking) std::memset(static_cast<void*>(frame->records.get() + remaining), kPoison, recordSize);
  }
  frame->count = remaining;
  frame->header().entries = frame->records.get();
  frame->header().entryCount = static_cast<int16_t>(remaining);
  if (checking) {
    frame->expected = frame->header();
    for (host::EntryRecord* copy : {frame->handedOut(), frame->lastChecked()})
      std::memmove(static_cast<void*>(copy + index), copy + index + 1, (remaining - index) * recordSize);
  }
  if (call != nullptr) call->result = 1;
  return 1;
}

void SimulatedHost::FreeTGF(host::EntryFrame* address, uint32_t version) {
  HostCall* call = Record(HostFunctionId::FX_FreeTGF, {reinterpret_cast<uintptr_t>(address)}, version);
  CheckVersion(HostFunctionId::FX_FreeTGF, version);
  Frame* frame = Find(HostFunctionId::FX_FreeTGF, address);
  if (call != nullptr && frame != nullptr) call->frame = frame->serial;
  if (frame == nullptr) return;
  if (!frame->loaded) {
    if (config_.checkContract) Violation("FX_FreeTGF: " + frame->Name() + " freed twice");
    return;
  }
  if (config_.checkContract) CheckFrame(*frame, "FX_FreeTGF");
  Release(*frame);
}

int16_t SimulatedHost::SlotToInstInFull(uint16_t slot, uint16_t listId, uint32_t version) {
  HostCall* call = Record(HostFunctionId::FX_SlotToInst, {slot, listId}, version);
  CheckVersion(HostFunctionId::FX_SlotToInst, version);
  const Staff* staff = StaffAtSlot(static_cast<int16_t>(slot));
  const int16_t result = staff != nullptr && staff->listId == listId ? staff->number : 0;
  if (call != nullptr) call->result = result;
  return result;
}

int16_t SimulatedHost::InstToSlot(uint16_t staffNumber, uint16_t zero, uint32_t version) {
  HostCall* call = Record(HostFunctionId::FX_InstToSlot, {staffNumber, zero}, version);
  CheckVersion(HostFunctionId::FX_InstToSlot, version);
  if (config_.checkContract && zero != 0) {
    Violation("FX_InstToSlot given " + std::to_string(zero) + " as its second argument, not 0");
  }
  const Staff* staff = StaffNumbered(static_cast<int16_t>(staffNumber));
  const int16_t result = staff != nullptr ? staff->slot : 0;
  if (call != nullptr) call->result = result;
  return result;
}

int16_t SimulatedHost::GetShowLayer(uint16_t layer, uint32_t version) {
  HostCall* call = Record(HostFunctionId::FX_GetShowLayer, {layer}, version);
  CheckVersion(HostFunctionId::FX_GetShowLayer, version);
  const int16_t result = document_.shownLayers.count(layer) != 0 ? 1 : 0;
  if (call != nullptr) call->result = result;
  return result;
}

int16_t SimulatedHost::GetCurrentEnigmaDocument(uint32_t version) {
  HostCall* call = Record(HostFunctionId::FX_GetCurrentEnigmaDocument, {}, version);
  CheckVersion(HostFunctionId::FX_GetCurrentEnigmaDocument, version);
  if (call != nullptr) call->result = document_.documentId;
  return document_.documentId;
}

int16_t SimulatedHost::GetMaxLayersInFull(uint32_t version) {
  HostCall* call = Record(HostFunctionId::FX_GetMaxLayers, {}, version);
  CheckVersion(HostFunctionId::FX_GetMaxLayers, version);
  if (call != nullptr) call->result = document_.layerCount;
  return document_.layerCount;
}

int16_t SimulatedHost::GetCurERegions(void* scratch8, void* scratch24, host::RegionRecord* region,
                                      uint32_t version) {
  HostCall* call = Record(HostFunctionId::FX_GetCurERegions,
                          {reinterpret_cast<uintptr_t>(scratch8), reinterpret_cast<uintptr_t>(scratch24),
                           reinterpret_cast<uintptr_t>(region)},
                          version);
  CheckVersion(HostFunctionId::FX_GetCurERegions, version);
  if (region == nullptr || scratch8 == nullptr || scratch24 == nullptr) {
    if (config_.checkContract) Violation("FX_GetCurERegions given a null address");
    return 0;
  }
  // The scratch outputs are the host's business; filling all of their room shows a short one to the
  // sanitizers.
  std::memset(scratch8, 0xC8, 8);
  std::memset(scratch24, 0xC9, 24);
  std::memcpy(region, &document_.selection, sizeof *region);
  if (call != nullptr) call->result = 1;
  return 1;
}

}  // namespace simhost
