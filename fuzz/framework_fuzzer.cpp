// libFuzzer target: sequences of operations on FCString and __FCCollection, each checked after every step
// against a plain model of the growth rules, the contents, the walks and the deletion of items.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "framework/collection.h"
#include "framework/fc_string.h"
#include "framework/iterator_handler.h"
#include "fuzz/byte_reader.h"

namespace {

// The abort makes libFuzzer record the input as a crash, so a mismatch has to end the process
// here.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "framework model mismatch: %s\n", what.c_str());
  std::abort();
}

// The caller builds the message before the check runs, even when the check holds, so it may use
// only values that are readable either way.
void Expect(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

// --- FCString --------------------------------------------------------------------------------------------

struct StringModel {
  std::u16string text;
  uint64_t capacity = 10;

  // The growth rule: only when capacity is not above n + 1, by a step chosen from the old capacity.
  void Ensure(uint64_t n) {
    if (capacity > n + 1) return;
    const uint64_t step = capacity > 10000 ? 1000 : capacity > 1000 ? 100 : 10;
    // The lowest multiple of step above n, which leaves a unit for the terminator: from capacity
    // 10, n = 9 gives 10 again, n = 10 gives 20 and n = 25 gives 30. It cannot shrink, because a
    // capacity that gets here is at most n + 1.
    capacity = step * ((n + step) / step);
  }
};

// The length is compared first, so that the text is then read over no more units than the model
// holds.
void CheckString(const FCString& s, const StringModel& m, const char* after) {
  const std::string at = std::string(" after ") + after;
  Expect(s.length == m.text.size(), "length" + at);
  Expect(s.capacity == m.capacity,
         "capacity " + std::to_string(s.capacity) + ", model " + std::to_string(m.capacity) + at);
  Expect(s.buffer != nullptr && std::u16string(s.buffer, s.length) == m.text, "text" + at);
}

// Sizes whose byte count cannot be represented: refused before anything is allocated.
constexpr uint64_t kUnrepresentable[] = {~uint64_t{0}, ~uint64_t{0} - 9, uint64_t{1} << 63,
                                         (uint64_t{1} << 63) + 12345};

void FuzzString(fuzzing::ByteReader& in) {
  FCString s;
  StringModel m;
  CheckString(s, m, "creation");
  for (int step = 0; step < 64 && !in.empty(); ++step) {
    switch (in.U8() % 4) {
      case 0: {  // a text of a length near the steps' edges, every byte value possible
        const uint16_t choice = in.U16();
        // Gives 0 to 1099, across the change of step above 1000, or for the top sixteenth of the
        // choices 9990 to 10029, across the one above 10000.
        const size_t length = choice < 0xF000 ? choice % 1100 : 9990 + choice % 40;
        const uint8_t first = in.U8();
        const uint8_t stride = in.U8();
        std::string text(length, 'a');
        for (size_t i = 0; i < length; ++i) {
          const uint8_t byte = static_cast<uint8_t>(first + stride * i);
          // A zero byte would end the C string early and leave the model with a longer text. With
          // first 0xFE and stride 1 the bytes run 0xFE, 0xFF, 1, 1, 2.
          text[i] = static_cast<char>(byte == 0 ? 1 : byte);
        }
        s.SetFromAscii(text.c_str());
        m.Ensure(length);
        m.text.clear();
        // Each byte becomes the unit of the same unsigned value: 0xE9 becomes U+00E9.
        for (char c : text) m.text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
        CheckString(s, m, "SetFromAscii");
        break;
      }
      case 1: {
        // Up to 11999, and often below the current length; the capacity is then large enough
        // already and must stay.
        const uint64_t n = in.U16() % 12000;
        s.EnsureCapacity(n);
        m.Ensure(n);
        // The text is kept, unterminated; put the terminator back as the string's callers do.
        s.buffer[s.length] = 0;
        CheckString(s, m, "EnsureCapacity");
        break;
      }
      case 2: {
        // The model is not asked about these sizes, as its own sums would wrap: for the largest, n
        // + 1 is 0 and would pass as enough room. The string must refuse and stay as it was, so it
        // is checked against the unchanged model.
        const uint64_t n = kUnrepresentable[in.U8() % std::size(kUnrepresentable)];
        bool threw = false;
        try {
          s.EnsureCapacity(n);
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        Expect(threw, "EnsureCapacity(" + std::to_string(n) + ") did not throw");
        CheckString(s, m, "a refused EnsureCapacity");
        break;
      }
      case 3: {
        char16_t out[80];
        // No text made above holds 0xFFFF, since its units stop at 0xFF, so a slot that still has
        // this value was not written.
        std::fill(std::begin(out), std::end(out), char16_t{0xFFFF});
        const bool toNull = in.U8() == 0;
        s.CopyToUtf16Buffer(toNull ? nullptr : out);
        if (toNull) {
          for (char16_t unit : out) Expect(unit == 0xFFFF, "a copy to a null destination wrote");
          break;
        }
        // At most 63 units and a terminator are copied. A text of 100 fills slots 0 to 62 and ends
        // at 63; one of 5 ends at slot 5, and the rest must not be padded.
        const size_t copied = std::min<size_t>(m.text.size(), 63);
        Expect(std::u16string(out, copied) == m.text.substr(0, copied), "copied units");
        Expect(out[copied] == 0, "terminator of the copy");
        for (size_t i = copied + 1; i < 80; ++i) Expect(out[i] == 0xFFFF, "unit past the copy written");
        break;
      }
    }
  }
}

// --- __FCCollection --------------------------------------------------------------------------------------

// Counts its own destruction by label, so that a double or missed delete shows.
class Probe : public __FCBase {
 public:
  Probe(int label, std::map<int, int>& deletions) : label(label), deletions_(deletions) {}
  ~Probe() override { ++deletions_[label]; }
  const int label;

 private:
  // Owned by the caller and written by the destructor, so the map must outlive every probe.
  std::map<int, int>& deletions_;
};

// Answers true `budget` times, then false; matches the item of one label.
class StoppingHandler : public FCIteratorHandler {
 public:
  StoppingHandler(int budget, int match) : budget_(budget), match_(match) {}
  bool Iterate(__FCBase* object) override { return Visit(object, -1); }
  bool IterateIndex(__FCBase* object, int32_t index) override { return Visit(object, index); }
  bool IsMatch(__FCBase* object) override {
    // Reads the label without a null check, so this relies on the walks skipping null positions.
    visited.push_back({static_cast<Probe*>(object)->label, -1});
    return static_cast<Probe*>(object)->label == match_;
  }
  std::vector<std::pair<int, int32_t>> visited;

 private:
  bool Visit(__FCBase* object, int32_t index) {
    visited.push_back({static_cast<Probe*>(object)->label, index});
    // The item that is refused has been recorded too: a budget of 2 over five items gives three
    // visits, of which two are answered true.
    return budget_-- > 0;
  }
  int budget_;
  int match_;
};

struct CollectionModel {
  std::vector<int> labels;  // -1 for a null position
  int32_t capacity = 0;

  void Ensure(int32_t k) {
    const int64_t count = static_cast<int64_t>(labels.size());
    if (capacity >= count + k) return;
    const int64_t step = count > 10000 ? 1000 : count > 1000 ? 100 : count > 100 ? 50 : 10;
    // The lowest multiple of step above count + k, with the step taken from the count and not from
    // the old capacity. An empty collection asked for 1 gets 10; at count 110 and capacity 110,
    // one more gives 150.
    capacity = static_cast<int32_t>(step * ((count + step + k) / step));
  }
};

// Bounds the memory of one input while leaving room for a run of 10050, which passes the change of
// step above 10000.
constexpr size_t kMaxItems = 12000;

void CheckCollection(const __FCCollection& c, const CollectionModel& m, const std::map<int, int>& deletions,
                     int made, const char* after) {
  const std::string at = std::string(" after ") + after;
  Expect(c.GetCount() == static_cast<int32_t>(m.labels.size()), "count" + at);
  Expect(c.GetCapacity() == m.capacity,
         "capacity " + std::to_string(c.GetCapacity()) + ", model " + std::to_string(m.capacity) + at);
  Expect(c.GetItemAt(-1) == nullptr && c.GetItemAt(c.GetCount()) == nullptr, "item outside the range" + at);
  // Labels run from 0 to made - 1, and each names one probe ever created.
  std::vector<bool> held(static_cast<size_t>(made), false);
  for (size_t i = 0; i < m.labels.size(); ++i) {
    const auto* item = static_cast<const Probe*>(c.GetItemAt(static_cast<int32_t>(i)));
    const int label = item == nullptr ? -1 : item->label;
    Expect(label == m.labels[i], "item " + std::to_string(i) + at);
    if (label >= 0) held[label] = true;
  }
  for (int label = 0; label < made; ++label) {
    const auto it = deletions.find(label);
    const int deleted = it == deletions.end() ? 0 : it->second;
    // The collection owns its items: one still held must have no deletion, and one that has left
    // must have exactly one.
    Expect(deleted == (held[label] ? 0 : 1),
           "item " + std::to_string(label) + " deleted " + std::to_string(deleted) + " times" + at);
  }
}

void CheckWalk(__FCCollection& c, const CollectionModel& m, fuzzing::ByteReader& in) {
  const int budget = in.U8() % 16;
  const int kind = in.U8() % 3;
  // May be -1, when the chosen position is null. No item has that label, so the search then has to
  // visit every item and return null.
  const int match = m.labels.empty() ? 0 : m.labels[in.U8() % m.labels.size()];
  StoppingHandler handler(budget, match);
  std::vector<std::pair<int, int32_t>> expected;
  int32_t count = 0;
  __FCBase* found = nullptr;
  for (size_t i = 0; i < m.labels.size(); ++i) {
    if (m.labels[i] < 0) continue;
    // Recorded before the stop is decided, because the walk also hands over the item it stops at.
    // Indexes count null positions: labels 0, -1, 1 give indexes 0 and 2.
    expected.push_back({m.labels[i], kind == 1 ? static_cast<int32_t>(i) : -1});
    if (kind == 2) {
      if (m.labels[i] == match) {
        found = c.GetItemAt(static_cast<int32_t>(i));
        break;
      }
    } else if (count == budget) {
      break;
    } else {
      ++count;
    }
  }
  // These calls run the walk and fill handler.visited, so they must come before the comparison of
  // the visits.
  if (kind == 0) Expect(c.ForEach(&handler) == count, "ForEach count");
  if (kind == 1) Expect(c.ForEachIndex(&handler) == count, "ForEachIndex count");
  if (kind == 2) Expect(c.FindFirst(&handler) == found, "FindFirst result");
  Expect(handler.visited == expected, "items the walk handed over");
}

void FuzzCollection(fuzzing::ByteReader& in) {
  // Declared outside the block, because the collection's destructor deletes the remaining items at
  // the block's end and their probes still write here.
  std::map<int, int> deletions;
  int made = 0;
  {
    __FCCollection c;
    CollectionModel m;
    for (int step = 0; step < 64 && !in.empty(); ++step) {
      switch (in.U8() % 6) {
        case 0: {  // a run of adds, long ones now and then to reach the larger steps
          const uint16_t choice = in.U16();
          size_t n = choice < 0xF800 ? choice % 40 : choice % 1200;
          if (choice == 0xFFFF) n = 10050;
          const bool nulls = in.U8() % 4 == 0;
          for (size_t i = 0; i < n && m.labels.size() < kMaxItems; ++i) {
            // Nulls fall at i = 1, 4, 7 and so on; they take a position and capacity but use up no
            // label.
            const bool null = nulls && i % 3 == 1;
            // Must precede the push below, since the growth rule works from the count before the
            // addition.
            m.Ensure(1);
            c.Add(null ? nullptr : new Probe(made, deletions));
            m.labels.push_back(null ? -1 : made);
            if (!null) ++made;
          }
          CheckCollection(c, m, deletions, made, "Add");
          break;
        }
        case 1: {
          // Runs from -2 to two positions past the last item, so with 5 items from -2 to 6.
          // Indexes outside 0 to 4 must change nothing.
          const int32_t index = static_cast<int32_t>(in.U16() % (m.labels.size() + 4)) - 2;
          c.DeleteItemAt(index);
          if (index >= 0 && index < static_cast<int32_t>(m.labels.size()))
            m.labels.erase(m.labels.begin() + index);
          CheckCollection(c, m, deletions, made, "DeleteItemAt");
          break;
        }
        case 2:
          // The model keeps its capacity here, as it does after DeleteItemAt, so the collection
          // may not give room back.
          c.ClearAll();
          m.labels.clear();
          CheckCollection(c, m, deletions, made, "ClearAll");
          break;
        case 3: {
          // From -5 to 394. Zero or less must leave the capacity alone, as it already covers the
          // count.
          const int32_t k = static_cast<int32_t>(in.U16() % 400) - 5;
          c.EnsureRoom(k);
          m.Ensure(k);
          CheckCollection(c, m, deletions, made, "EnsureRoom");
          break;
        }
        default:
          CheckWalk(c, m, in);
          CheckCollection(c, m, deletions, made, "a walk");
          break;
      }
    }
  }
  for (int label = 0; label < made; ++label) {
    // A label missing from the map reads as 0 here, so an item that was not deleted fails as well
    // as one deleted twice.
    Expect(deletions[label] == 1,
           "item " + std::to_string(label) + " not deleted exactly once at destruction");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Returning -1 keeps the input out of libFuzzer's corpus.
  if (size > 2048) return -1;
  fuzzing::ByteReader in(data, size);
  // The first byte picks the class under test; the bytes after it drive the steps.
  if (in.U8() % 2 == 0) {
    FuzzString(in);
  } else {
    FuzzCollection(in);
  }
  return 0;
}
