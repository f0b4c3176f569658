// The simulated host's document; see simhost/document.h.
#include "simhost/document.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "simhost/document_text.h"
#include "simhost/host_bytes.h"

namespace simhost {
namespace {

// Finds and adds the staves and layers of a score, and compares two scores. Equality is exact down
// to record bytes, except that a trivial layer counts as absent, which LayersCovered handles by
// checking each side against the other. SameMusic and DiffDocuments work on the text from
// FormatDocument instead, so what that text leaves out is invisible to them. DiffDocuments aligns
// the two texts line by line through a table of common subsequence lengths.
bool SameRecords(const std::vector<host::EntryRecord>& a, const std::vector<host::EntryRecord>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

bool SameLayer(const LayerContents& a, const LayerContents& b) {
  return a.noWriteBack == b.noWriteBack && a.headerHostBytes == b.headerHostBytes &&
         SameRecords(a.entries, b.entries);
}

// Every layer of `a` that is not trivial is in `b` with the same contents.
bool LayersCovered(const std::map<LayerKey, LayerContents>& a, const std::map<LayerKey, LayerContents>& b) {
  for (const auto& [key, contents] : a) {
    // The check runs one way: a layer found in b alone goes unnoticed here, which is why
    // operator== calls this twice with the sides swapped.
    if (IsTrivial(key, contents)) continue;
    const auto it = b.find(key);
    if (it == b.end() || !SameLayer(contents, it->second)) return false;
  }
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::string ToString(const LayerKey& key) {
  return "staff " + std::to_string(key.staff) + ", measure " + std::to_string(key.measure) + ", layer " +
         std::to_string(key.layer);
}

bool IsTrivial(const LayerKey& key, const LayerContents& contents) {
  return contents.entries.empty() && contents.noWriteBack == 0 &&
         contents.headerHostBytes == DerivedHeaderHostBytes(key);
}

Document& Document::AddStaff(int16_t number, int16_t slot, uint16_t listId) {
  staves.push_back({number, slot, listId});
  return *this;
}

const Staff* Document::FindStaff(int number) const {
  for (const Staff& staff : staves) {
    if (staff.number == number) return &staff;
  }
  return nullptr;
}

const Staff* Document::FindSlot(int slot) const {
  for (const Staff& staff : staves) {
    if (staff.slot == slot) return &staff;
  }
  return nullptr;
}

const LayerContents* Document::FindLayer(const LayerKey& key) const {
  const auto it = layers.find(key);
  return it == layers.end() ? nullptr : &it->second;
}

// A layer added here is trivial until something is put in it, so asking for one leaves the
// document equal to what it was. The reference survives later additions, since std::map does not
// move its elements.
LayerContents& Document::Layer(const LayerKey& key) {
  auto it = layers.find(key);
  if (it == layers.end()) {
    LayerContents contents;
    contents.headerHostBytes = DerivedHeaderHostBytes(key);
    it = layers.emplace(key, std::move(contents)).first;
  }
  return it->second;
}

bool operator==(const Document& a, const Document& b) {
  return a.documentId == b.documentId && a.layerCount == b.layerCount && a.shownLayers == b.shownLayers &&
         std::memcmp(&a.selection, &b.selection, sizeof a.selection) == 0 && a.staves == b.staves &&
         LayersCovered(a.layers, b.layers) && LayersCovered(b.layers, a.layers);
}

bool SameMusic(const Document& a, const Document& b) {
  return FormatDocument(a, true) == FormatDocument(b, true);
}

std::string DiffDocuments(const Document& expected, const Document& actual, bool music) {
  if (music ? SameMusic(expected, actual) : expected == actual) return "";
  const std::vector<std::string> a = Lines(FormatDocument(expected, music));
  const std::vector<std::string> b = Lines(FormatDocument(actual, music));
  // Longest common subsequence over lines; documents in tests are small.
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      // common[i][j] is the number of lines that the rest of both texts, from i and j on, can
      // share in order.
      common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  std::string diff;
  std::string heading;  // the last layer heading passed, shown above the changes under it
  std::string shownHeading = "\x01";
  auto note = [&](char sign, const std::string& line) {
    if (heading != shownHeading) {
      if (!heading.empty()) diff += "  " + heading + "\n";
      shownHeading = heading;
    }
    diff += sign;
    diff += ' ';
    diff += line;
    diff += '\n';
  };
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      // The heading advances on lines both texts share. A measure line that itself differs appears
      // as a change under the previous heading.
      if (a[i].rfind("measure ", 0) == 0) heading = a[i];
      ++i;
      ++j;
    } else if (i < n && j < m && common[i + 1][j + 1] == common[i][j]) {
      // A changed line: the old one, then the new one in its place.
      note('-', a[i++]);
      // Passing both lines loses no common one. For a, b, c against a, x, c the table holds 1 both
      // before and after the middle line, so "- b" is followed by "+ x".
      note('+', b[j++]);
    } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
      note('-', a[i++]);
    } else {
      note('+', b[j++]);
    }
  }
  // Equality was ruled out at the top, so an empty result here would wrongly read as equal.
  if (diff.empty()) diff = "(the documents differ, but not in anything their texts show)\n";
  return diff;
}

}  // namespace simhost
