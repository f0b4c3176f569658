// One walk of a measure's children; see musicxml/measure_walker.h.
#include "musicxml/measure_walker.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "musicxml/decimal_text.h"

namespace musicxml {
namespace {

// ReadDecimal accepts no limit above kMaxDecimalLimit, and both of these are passed to it below.
static_assert(kMaxDurationDivisions <= kMaxDecimalLimit && kMaxDivisions <= kMaxDecimalLimit);

// `name` equals `literal`: compared in line, stopping at the first difference or at name's terminator.
template <size_t N>
bool Named(const char* name, const char (&literal)[N]) {
  // N counts the literal's terminator, so a longer name with the same beginning does not match:
  // "notes" differs from "note" at index 4. A shorter name differs at its own terminator, so
  // nothing past it is read.
  for (size_t i = 0; i < N; ++i) {
    if (name[i] != literal[i]) return false;
  }
  return true;
}

// A <voice>'s text trimmed; "" for none.
std::string_view VoiceText(const pugi::xml_node& voice) {
  return voice ? Trimmed(voice.child_value()) : std::string_view();
}

}  // namespace

void MeasureWalker::Start(pugi::xml_node measure, int64_t divisions) {
  // Must run before the first Next of a measure. The known_ table is not reset: its entries record
  // the divisions they were made with, so they stay right from one measure to the next.
  next_ = measure.first_child();
  divisions_ = divisions;
  cursor_ = Fraction();
  chord_ = false;
  chordStart_ = Fraction();
  chordVoice_ = {};
  error_.clear();
  errorAt_ = {};
}

bool MeasureWalker::Next(MeasureItem& item) {
  // After a failure every further call returns false until Start clears the error. False alone
  // also means the end of the measure; a non-empty error_ tells the two apart.
  if (!error_.empty()) return false;
  // Text is the only other kind of node below a measure as the score is parsed: its name is "".
  const char* name = "";
  for (; next_; next_ = next_.next_sibling()) {
    name = next_.name();
    if (name[0] != '\0') break;
  }
  if (name[0] == '\0') return false;
  item.element = next_;
  // Stepped on before the element is read, so the readers below need not touch the walk's place.
  next_ = next_.next_sibling();
  // Every field is set again because a caller may pass the same item each time. time and divisions
  // are taken before the element acts, so a backup reports where it started from, and an
  // <attributes> item carries the divisions in force before it.
  item.fields = NoteChildren();
  item.staff = 1;
  item.time = cursor_;
  item.duration = Fraction();
  item.divisions = divisions_;
  item.voice = {};
  item.pastStart = false;
  item.chord = false;
  item.rest = false;
  if (Named(name, "note")) return ReadNote(item);
  if (Named(name, "backup")) return ReadMove(item, false);
  if (Named(name, "forward")) return ReadMove(item, true);
  if (Named(name, "attributes")) return ReadAttributes(item);
  item.kind = MeasureItem::Kind::Other;
  return true;
}

[[gnu::always_inline]] inline bool MeasureWalker::ReadNote(MeasureItem& item) {
  NoteChildren& fields = item.fields;
  unsigned seen = 0;  // a bit for each field found
  bool grace = false;
  // One pass over the children gathers all the fields, in place of a search for each. The switch
  // on the first letter leaves at most one name to compare per child.
  for (pugi::xml_node field = item.element.first_child(); field; field = field.next_sibling()) {
    const char* name = field.name();  // "" for text
    pugi::xml_node* first = nullptr;
    const char* single = nullptr;  // of a field that a note gives once
    unsigned bit = 0;
    switch (name[0]) {
      case 'b':
        if (Named(name, "beam")) first = &fields.beam, bit = 1;
        break;
      case 'c':
        if (Named(name, "chord")) first = &fields.chord, bit = 2, item.chord = true;
        break;
      case 'd':
        if (Named(name, "duration")) first = &fields.duration, single = "duration", bit = 4;
        break;
      case 'g':
        if (Named(name, "grace")) first = &fields.grace, bit = 8, grace = true;
        break;
      case 'n':
        // One tuplet in any of the note's <notations> settles this, so both loops stop looking
        // once it is found. first stays null, and the child is passed over below.
        if (!fields.tuplets && Named(name, "notations")) {
          for (pugi::xml_node notation = field.first_child(); notation && !fields.tuplets;
               notation = notation.next_sibling())
            fields.tuplets = Named(notation.name(), "tuplet");
        }
        break;
      case 'r':
        if (Named(name, "rest")) first = &fields.rest, bit = 16, item.rest = true;
        break;
      case 's':
        if (Named(name, "staff")) first = &fields.staff, single = "staff", bit = 32;
        break;
      case 't':
        if (Named(name, "time-modification")) first = &fields.timeModification, bit = 64;
        break;
      case 'v':
        if (Named(name, "voice")) first = &fields.voice, single = "voice", bit = 128;
        break;
      default:
        break;
    }
    if (first == nullptr) continue;
    // The first occurrence of a field counts. A second duration, staff or voice is noted in
    // fields.twice without failing the walk; a repeat of another field, such as beam, is simply
    // skipped.
    if ((seen & bit) == 0) {
      *first = field;
      seen |= bit;
    } else if (single != nullptr) {
      fields.twice = single;
    }
  }
  if ((seen & 32) != 0 && !ReadStaff(fields.staff, item.staff)) return false;
  const std::string_view own = (seen & 128) != 0 ? Trimmed(fields.voice.child_value()) : std::string_view();
  // A grace note takes no time: it returns before its duration is read and leaves the cursor and
  // the chord state as they were.
  if (grace) {
    item.kind = MeasureItem::Kind::Grace;
    item.voice = own.empty() ? "1" : own;
    return true;
  }
  if (!ReadDuration(fields.duration, (seen & 4) != 0, item.duration)) return false;
  // A <chord> with no earlier full note in the measure to attach to falls through and is read as a
  // note of its own.
  if (item.chord && chord_) {
    item.kind = MeasureItem::Kind::ChordMember;
    // A chord member starts with the chord's first note, not at the cursor, which that note has
    // already moved on. After a note from 0 to 1, a member gets time 0 and the cursor stays at 1.
    // Without a voice of its own it takes the first note's.
    item.time = chordStart_;
    item.voice = own.empty() ? chordVoice_ : own;
    return true;
  }
  item.kind = MeasureItem::Kind::Note;
  item.voice = own.empty() ? "1" : own;
  chord_ = true;
  // Saved before Advance moves the cursor, since later chord members need this note's start.
  chordStart_ = cursor_;
  chordVoice_ = item.voice;
  return Advance(item.duration, item.element);
}

bool MeasureWalker::ReadMove(MeasureItem& item, bool forward) {
  item.fields.duration = item.element.child("duration");
  if (!ReadDuration(item.fields.duration, static_cast<bool>(item.fields.duration), item.duration))
    return false;
  if (!forward) {
    item.kind = MeasureItem::Kind::Backup;
    // Backing up beyond the start of the measure is not an error: the cursor stops at 0 and
    // pastStart tells the caller.
    if (item.duration > cursor_) {
      item.pastStart = true;
      cursor_ = Fraction();
      return true;
    }
    const std::optional<Fraction> back = cursor_.Minus(item.duration);
    if (!back) return Fail(item.element, kTooFine);
    cursor_ = *back;
    return true;
  }
  item.fields.voice = item.element.child("voice");
  // A forward of no length, or with no duration element, moves nothing, so its staff is not read.
  if (item.duration.IsZero()) {
    item.kind = MeasureItem::Kind::ZeroForward;
    return true;
  }
  if (!item.fields.voice) {
    // Without a voice it only moves the cursor; item.voice stays empty and item.staff stays 1.
    item.kind = MeasureItem::Kind::UnvoicedForward;
    return Advance(item.duration, item.element);
  }
  item.kind = MeasureItem::Kind::VoicedForward;
  item.fields.staff = item.element.child("staff");
  if (item.fields.staff && !ReadStaff(item.fields.staff, item.staff)) return false;
  const std::string_view own = VoiceText(item.fields.voice);
  item.voice = own.empty() ? "1" : own;
  return Advance(item.duration, item.element);
}

bool MeasureWalker::ReadAttributes(MeasureItem& item) {
  item.kind = MeasureItem::Kind::Attributes;
  bool divisionsSeen = false;
  for (pugi::xml_node field = item.element.first_child(); field; field = field.next_sibling()) {
    const char* name = field.name();
    if (Named(name, "divisions")) {
      // The first counts, as the writer rescales them all; the others must still read.
      int64_t value = divisions_;
      if (!ReadDivisions(field, value)) return false;
      // The new value takes effect from the next element on. A later <divisions> in the same
      // <attributes> that does not read still ends the walk.
      if (!divisionsSeen) divisions_ = value;
      divisionsSeen = true;
    } else if (Named(name, "staves")) {
      int staves = 1;
      if (!ReadStaff(field, staves)) return false;
      // For <attributes>, staff holds the largest <staves> count found, or 1 when there is none.
      item.staff = std::max(item.staff, staves);
    }
  }
  return true;
}

[[gnu::always_inline]] inline bool MeasureWalker::ReadDuration(const pugi::xml_node& element, bool present,
                                                               Fraction& value) {
  // A missing duration counts as zero, not as an error.
  if (!present) {
    value = Fraction();
    return true;
  }
  const std::string_view text = NumberText(element);
  const Decimal decimal = ReadDecimal(text, kMaxDurationDivisions);
  switch (decimal.status) {
    case Decimal::Status::NotANumber:
      return Fail(element, "duration '" + Quoted(text) + "' is not a number");
    case Decimal::Status::Negative:
      return Fail(element, "duration " + Quoted(text) + " is negative");
    case Decimal::Status::TooLarge:
      return Fail(element, "duration " + Quoted(text) + " is above " + std::to_string(kMaxDurationDivisions) +
                               " divisions");
    case Decimal::Status::TooFine:
      return Fail(element, "duration " + Quoted(text) + " is finer than a millionth of a division");
    case Decimal::Status::Ok:
      break;
  }
  // Durations repeat a great deal in a score, so recent results are kept to save the reduction in
  // Make. Divisions are part of the match because the same number means another length under other
  // divisions.
  for (const Known& known : known_) {
    if (known.num == decimal.num && known.scale == decimal.scale && known.divisions == divisions_) {
      value = known.value;
      return true;
    }
  }
  // scale <= 10^6 and divisions <= kMaxDivisions: the denominator fits in 64 bits.
  const std::optional<Fraction> made = Fraction::Make(decimal.num, decimal.scale * divisions_);
  if (!made) return Fail(element, kTooFine);
  value = *made;
  // The table is filled in a circle, the oldest entry being overwritten first. Failed values
  // return earlier and are not stored.
  known_[nextKnown_] = {decimal.num, decimal.scale, divisions_, value};
  nextKnown_ = (nextKnown_ + 1) % known_.size();
  return true;
}

bool MeasureWalker::ReadDivisions(const pugi::xml_node& element, int64_t& divisions) {
  const std::string_view text = NumberText(element);
  const Decimal decimal = ReadDecimal(text, kMaxDivisions);
  const std::string shown = Quoted(text);
  if (decimal.status == Decimal::Status::NotANumber)
    return Fail(element, "divisions '" + shown + "' is not a number");
  // Tested before the zero test below: ReadDecimal leaves num at 0 for a value that is too large,
  // which would otherwise be reported as not positive.
  if (decimal.status == Decimal::Status::TooLarge)
    return Fail(element, "divisions " + shown + " is above " + std::to_string(kMaxDivisions));
  if (decimal.status == Decimal::Status::Negative || decimal.num == 0)
    return Fail(element, "divisions " + shown + " is not positive");
  // A fraction is accepted when it comes out whole: num 20 with scale 10 is 2, while 15 with scale
  // 10 leaves a remainder and fails.
  if (decimal.status == Decimal::Status::TooFine || decimal.num % decimal.scale != 0)
    return Fail(element, "divisions " + shown + " is not a whole number");
  divisions = decimal.num / decimal.scale;
  return true;
}

bool MeasureWalker::ReadStaff(const pugi::xml_node& element, int& staff) {
  const std::string_view text = NumberText(element);
  // ReadPositive gives 0 for whatever is not a whole number in range, so one test covers text,
  // zero and too large a value. The message takes the element's own name because <staves> is read
  // here too.
  staff = static_cast<int>(ReadPositive(text, kMaxHostNumber));
  if (staff == 0) {
    return Fail(element, std::string(element.name()) + " '" + Quoted(text) +
                             "' is not a whole number from 1 to " + std::to_string(kMaxHostNumber));
  }
  return true;
}

[[gnu::always_inline]] inline bool MeasureWalker::Advance(const Fraction& by, const pugi::xml_node& at) {
  // The cursor changes only on success; a sum whose lowest terms do not fit in 64 bits ends the
  // walk, with the element at fault recorded.
  const std::optional<Fraction> moved = cursor_.Plus(by);
  if (!moved) return Fail(at, kTooFine);
  cursor_ = *moved;
  return true;
}

// Returns false so that a reader can record the message and stop in one statement; Next passes
// that false on to its caller.
bool MeasureWalker::Fail(const pugi::xml_node& at, std::string message) {
  error_ = std::move(message);
  errorAt_ = at;
  return false;
}

}  // namespace musicxml
