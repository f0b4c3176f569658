// Lines and labels of an imported score, for messages and reports; see musicxml/imported_score.h.
#include "musicxml/imported_score.h"

#include <algorithm>
#include <cstring>

namespace musicxml {

int ImportedScore::LineOf(ptrdiff_t offset) const {
  // Once built, the table holds at least the 0 pushed here, even for an empty file, so an empty
  // table can only mean that it has not been built yet.
  if (lineStarts.empty()) {
    lineStarts.push_back(0);
    const char* begin = file.xml.data();
    const char* end = begin + file.xml.size();
    for (const char* at = begin; at < end;) {
      const void* found = std::memchr(at, '\n', static_cast<size_t>(end - at));
      if (found == nullptr) break;
      at = static_cast<const char*>(found) + 1;
      lineStarts.push_back(static_cast<size_t>(at - begin));
    }
  }
  const size_t clamped =
      static_cast<size_t>(std::clamp<ptrdiff_t>(offset, 0, static_cast<ptrdiff_t>(file.xml.size())));
  // The count of line starts at or before the offset is the line number: for "ab\ncd" the starts
  // are 0 and 3, so offset 2, the newline itself, gives 1 and offset 3 gives 2.
  return static_cast<int>(std::upper_bound(lineStarts.begin(), lineStarts.end(), clamped) -
                          lineStarts.begin());
}

std::string ImportedScore::PartLabel(int partIndex) const {
  // An index outside the parts still gets a label, counted from 1.
  if (partIndex < 0 || static_cast<size_t>(partIndex) >= parts.size())
    return "part " + std::to_string(partIndex + 1);
  const PartSource& part = parts[static_cast<size_t>(partIndex)];
  const std::string id = part.id.empty() ? "part " + std::to_string(partIndex + 1) : part.id;
  return part.name.empty() ? id : part.name + " (" + id + ")";
}

std::string ImportedScore::StaffLabel(int16_t staffNumber) const {
  if (staffNumber < 1 || static_cast<size_t>(staffNumber) > staves.size())
    return "staff " + std::to_string(staffNumber);
  const StaffSource& staff = staves[static_cast<size_t>(staffNumber - 1)];
  const std::string part = PartLabel(staff.partIndex);
  // A negative partIndex becomes a huge size_t here, so this one comparison keeps the subscript in
  // range at both ends.
  const bool several = static_cast<size_t>(staff.partIndex) < parts.size() &&
                       parts[static_cast<size_t>(staff.partIndex)].staffCount > 1;
  return several ? part + ", staff " + std::to_string(staff.staffInPart) : part;
}

std::string ImportedScore::MeasureLabel(int measure) const {
  const bool known = measure >= 1 && static_cast<size_t>(measure) <= measures.size();
  // The range test must come first, since it guards the subscript.
  if (known && !measures[static_cast<size_t>(measure - 1)].number.empty())
    return "m." + measures[static_cast<size_t>(measure - 1)].number;
  return "m.(" + std::to_string(measure) + ")";
}

}  // namespace musicxml
