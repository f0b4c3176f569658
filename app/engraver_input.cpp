// The engraver's allow-list and the re-writing of values; see app/engraver_input.h.
#include "app/engraver_input.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "simhost/utf8.h"

namespace app {
namespace {

// Picks the parser in Write and, in CopyForEngraver, whether children are walked. Only Container
// elements pass children on; for the other kinds, child elements in the source are dropped.
enum class Kind {
  Container,   // element children only, no text of its own
  Empty,       // no children, no text
  Int,         // an integer in [min, max]
  Decimal,     // a decimal in [min, max], written without exponent
  IntList,     // integers in [min, max] separated by '+', ',' or spaces, written joined by `choices`
  Choice,      // one of the space-separated words of `choices`
  Identifier,  // ASCII letters and digits only, at most 16
  Text,        // PlainText
};

// How one value is checked and written again. Both bounds are inclusive and are read for numbers
// alone. `choices` has two uses: the words a Choice may be, or the separator an IntList is joined
// with.
struct ValueRule {
  Kind kind = Kind::Container;
  double min = 0, max = 0;
  const char* choices = nullptr;
  const char* fallback = nullptr;  // written when the value does not parse; null: the element is left out
};

// These builders keep the tables below short; members they don't set keep the defaults of
// ValueRule.
constexpr ValueRule Container() { return {Kind::Container}; }
constexpr ValueRule Empty() { return {Kind::Empty}; }
// The fallback goes out as it stands, without being parsed or held to the range, so it must itself
// be a value the engraver can take.
constexpr ValueRule Int(double min, double max, const char* fallback = nullptr) {
  return {Kind::Int, min, max, nullptr, fallback};
}
constexpr ValueRule Decimal(double min, double max) { return {Kind::Decimal, min, max}; }
// `separator` is stored in `choices`: a list "3 2" with "+" is written "3+2".
constexpr ValueRule IntList(double min, double max, const char* separator) {
  return {Kind::IntList, min, max, separator};
}
constexpr ValueRule Choice(const char* choices, const char* fallback = nullptr) {
  return {Kind::Choice, 0, 0, choices, fallback};
}
constexpr ValueRule Identifier() { return {Kind::Identifier}; }
constexpr ValueRule Text() { return {Kind::Text}; }

constexpr double kMaxCount = 1e9;  // durations and divisions; far above any real score's
constexpr const char* kYesNo = "yes no";
constexpr const char* kStartStop = "start stop";
constexpr const char* kAboveBelow = "above below";

// Allows one element under one parent. The pair is the key, so a name such as display-step can
// have different rules under rest and unpitched.
struct ElementRule {
  const char* parent;
  const char* name;
  ValueRule value;
  const char* required = "";  // space-separated children it is kept only with
};

// Everything an excerpt's engraving draws: parts' names, notes, rests, chords, durations, beams, ties,
// slurs, tuplets, lyrics, clefs, keys, times, staves and barlines. Each name under one parent only, and no
// element under itself, so a copy is at most six levels deep.
const ElementRule kElements[] = {
    {"score-part", "part-name", Text()},

    {"measure", "attributes", Container()},
    {"measure", "note", Container()},
    {"measure", "backup", Container(), "duration"},
    {"measure", "forward", Container(), "duration"},
    {"measure", "barline", Container()},

    {"attributes", "divisions", Decimal(1e-6, kMaxCount)},
    {"attributes", "key", Container(), "fifths"},
    {"attributes", "time", Container(), "beats beat-type"},
    {"attributes", "staves", Int(1, 64)},
    {"attributes", "clef", Container(), "sign"},
    {"attributes", "staff-details", Container()},
    {"attributes", "transpose", Container(), "chromatic"},
    {"key", "fifths", Int(-11, 11)},
    {"key", "mode",
     Choice("major minor dorian phrygian lydian mixolydian aeolian ionian locrian none", "major")},
    {"time", "beats", IntList(1, 1000, "+")},
    {"time", "beat-type", IntList(1, 1024, "+")},
    {"clef", "sign", Choice("G F C percussion TAB jianpu none")},
    {"clef", "line", Int(1, 9)},
    {"clef", "clef-octave-change", Int(-3, 3)},
    {"staff-details", "staff-lines", Int(0, 16)},
    {"transpose", "diatonic", Int(-100, 100)},
    {"transpose", "chromatic", Int(-100, 100)},
    {"transpose", "octave-change", Int(-10, 10)},
    {"transpose", "double", Empty()},

    {"note", "grace", Empty()},
    {"note", "cue", Empty()},
    {"note", "chord", Empty()},
    {"note", "pitch", Container(), "step octave"},
    {"note", "unpitched", Container()},
    {"note", "rest", Container()},
    {"note", "duration", Decimal(0, kMaxCount)},
    {"note", "tie", Empty()},
    {"note", "voice", Identifier()},
    {"note", "type",
     Choice("1024th 512th 256th 128th 64th 32nd 16th eighth quarter half whole breve long maxima")},
    {"note", "dot", Empty()},
    {"note", "accidental",
     Choice("sharp natural flat double-sharp sharp-sharp flat-flat double-flat natural-sharp natural-flat "
            "quarter-flat quarter-sharp three-quarters-flat three-quarters-sharp")},
    {"note", "time-modification", Container(), "actual-notes normal-notes"},
    {"note", "stem", Choice("up down none double")},
    {"note", "staff", Int(1, 64)},
    {"note", "beam", Choice("begin continue end forward hook backward hook")},
    {"note", "notations", Container()},
    {"note", "lyric", Container(), "text"},
    {"pitch", "step", Choice("A B C D E F G", "C")},
    {"pitch", "alter", Decimal(-3, 3)},
    {"pitch", "octave", Int(0, 9, "4")},
    {"unpitched", "display-step", Choice("A B C D E F G", "C")},
    {"unpitched", "display-octave", Int(0, 9, "4")},
    {"rest", "display-step", Choice("A B C D E F G")},
    {"rest", "display-octave", Int(0, 9)},
    {"time-modification", "actual-notes", Int(1, 1000)},
    {"time-modification", "normal-notes", Int(1, 1000)},
    {"time-modification", "normal-type",
     Choice("1024th 512th 256th 128th 64th 32nd 16th eighth quarter half whole breve long maxima")},
    {"time-modification", "normal-dot", Empty()},
    {"notations", "tied", Empty()},
    {"notations", "slur", Empty()},
    {"notations", "tuplet", Container()},
    {"tuplet", "tuplet-actual", Container()},
    {"tuplet", "tuplet-normal", Container()},
    {"tuplet-actual", "tuplet-number", Int(1, 1000)},
    {"tuplet-actual", "tuplet-type",
     Choice("1024th 512th 256th 128th 64th 32nd 16th eighth quarter half whole breve long maxima")},
    {"tuplet-actual", "tuplet-dot", Empty()},
    {"tuplet-normal", "tuplet-number", Int(1, 1000)},
    {"tuplet-normal", "tuplet-type",
     Choice("1024th 512th 256th 128th 64th 32nd 16th eighth quarter half whole breve long maxima")},
    {"tuplet-normal", "tuplet-dot", Empty()},
    {"lyric", "syllabic", Choice("single begin end middle")},
    {"lyric", "text", Text()},
    {"lyric", "extend", Empty()},

    {"barline", "bar-style",
     Choice("regular dotted dashed heavy light-light light-heavy heavy-light heavy-heavy tick short none")},
    {"barline", "repeat", Empty()},
    {"barline", "ending", Empty()},
};

// Allows one attribute on an element. No rule below sets a fallback, so a value that does not
// parse drops the attribute and leaves its element in place.
struct AttributeRule {
  const char* element;
  const char* name;
  ValueRule value;
};

// Attributes by element name (each element name above has one parent).
const AttributeRule kAttributes[] = {
    {"measure", "number", Identifier()},
    {"measure", "implicit", Choice(kYesNo)},
    {"key", "number", Int(1, 64)},
    {"time", "number", Int(1, 64)},
    {"time", "symbol", Choice("common cut single-number note dotted-note normal")},
    {"time", "print-object", Choice(kYesNo)},
    {"clef", "number", Int(1, 64)},
    {"clef", "print-object", Choice(kYesNo)},
    {"staff-details", "number", Int(1, 64)},
    {"transpose", "number", Int(1, 64)},
    {"note", "print-object", Choice(kYesNo)},
    {"grace", "slash", Choice(kYesNo)},
    {"rest", "measure", Choice(kYesNo)},
    {"tie", "type", Choice(kStartStop)},
    {"accidental", "cautionary", Choice(kYesNo)},
    {"accidental", "editorial", Choice(kYesNo)},
    {"accidental", "parentheses", Choice(kYesNo)},
    {"beam", "number", Int(1, 8)},
    {"tied", "type", Choice("start stop continue let-ring")},
    {"tied", "number", Int(1, 16)},
    {"slur", "type", Choice("start stop continue")},
    {"slur", "number", Int(1, 16)},
    {"slur", "placement", Choice(kAboveBelow)},
    {"tuplet", "type", Choice(kStartStop)},
    {"tuplet", "number", Int(1, 16)},
    {"tuplet", "bracket", Choice(kYesNo)},
    {"tuplet", "show-number", Choice("actual both none")},
    {"tuplet", "placement", Choice(kAboveBelow)},
    {"lyric", "number", Identifier()},
    {"extend", "type", Choice("start stop continue")},
    {"barline", "location", Choice("right left middle")},
    {"repeat", "direction", Choice("backward forward")},
    {"repeat", "times", Int(1, 100)},
    {"ending", "number", IntList(1, 100, ", ")},
    {"ending", "type", Choice("start stop discontinue")},
};

// Exact, case-sensitive match of both names. Null is how the allow-list refuses, so a name not in
// the table is dropped by default. The pointer is into the static table and stays valid.
const ElementRule* FindElement(const char* parent, const char* name) {
  for (const ElementRule& rule : kElements) {
    if (std::strcmp(rule.parent, parent) == 0 && std::strcmp(rule.name, name) == 0) return &rule;
  }
  return nullptr;
}

// Looks at the element's name without its parent, so a rule holds wherever that element is
// allowed.
const AttributeRule* FindAttribute(const char* element, const char* name) {
  for (const AttributeRule& rule : kAttributes) {
    if (std::strcmp(rule.element, element) == 0 && std::strcmp(rule.name, name) == 0) return &rule;
  }
  return nullptr;
}

// XML's own four white space characters, spelled out so that no locale takes part.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns a view into the caller's text, so it must not outlive it. Text of white space alone
// comes back empty, which the callers here treat as a value that does not parse.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A plain decimal: an optional sign, digits, an optional '.' and digits; no exponent, no hex, no words.
std::optional<double> ParseDecimal(std::string_view text) {
  // Trimmed before the length check, so padding around a number does not count towards the 32
  // characters.
  text = Trim(text);
  if (text.empty() || text.size() > 32) return std::nullopt;
  const size_t sign = text[0] == '-' || text[0] == '+' ? 1 : 0;
  // The first pass only checks, so the second can rely on digits and at most one point. "5." and
  // ".5" pass; ".", "-", "1.2.3", "--5" and "1e3" do not.
  size_t digits = 0, points = 0;
  for (size_t i = sign; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || points > 1) return std::nullopt;
  // At most 32 characters: the digits' own arithmetic is exact enough, and no locale or C++ library's
  // floating-point conversion (the WebAssembly build's has none) takes part.
  double value = 0, scale = 1;
  // For "-12.5" the value goes 1, 12, then with scale 0.1 becomes 12.5; the sign is applied at the
  // end.
  bool fraction = false;
  for (size_t i = sign; i < text.size(); ++i) {
    if (text[i] == '.') {
      fraction = true;
    } else if (fraction) {
      scale /= 10;
      value += (text[i] - '0') * scale;
    } else {
      value = value * 10 + (text[i] - '0');
    }
  }
  return text[0] == '-' ? -value : value;
}

// Writes the parsed value, never the source's own spelling: "+3", "003" and "3.0" all come out as
// "3". Serves Int, Decimal and the pieces of an IntList.
std::optional<std::string> WriteNumber(std::string_view text, const ValueRule& rule) {
  const std::optional<double> value = ParseDecimal(text);
  // Must come before the cast below: 32 digits can exceed a long long, while the tables' bounds,
  // at most 1e9, fit easily.
  if (!value || *value < rule.min || *value > rule.max) return std::nullopt;
  if (std::floor(*value) == *value) return std::to_string(static_cast<long long>(*value));
  // A fraction in an Int is refused, not rounded. Only Int is tested here, so WriteIntList has to
  // look for a fraction itself.
  if (rule.kind == Kind::Int) return std::nullopt;
  // Six places in the C locale's notation (the program never sets another), trailing zeros dropped.
  char buffer[64];
  // 0.5 prints as "0.500000" and ends as "0.5". The smallest divisions allowed, 1e-6, is also the
  // smallest step six places can show, so an accepted value cannot turn into zero.
  const int length = std::snprintf(buffer, sizeof buffer, "%.6f", *value);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return std::nullopt;
  std::string written(buffer, static_cast<size_t>(length));
  while (written.back() == '0') written.pop_back();
  // Reached when a fraction rounds away: 10.0000001 prints as "10.000000", is cut to "10." and
  // then to "10". The point stops the loop above before it can eat the zeros of the whole part.
  if (written.back() == '.') written.pop_back();
  return written;
}

// Splits at any run of separators and joins the numbers with the rule's own one: "3+2, 3" with "+"
// gives "3+2+3". One bad piece refuses the whole list, so a time signature is never written with a
// part missing.
std::optional<std::string> WriteIntList(std::string_view text, const ValueRule& rule) {
  std::string written;
  size_t count = 0;
  for (size_t begin = 0; begin <= text.size();) {
    // Without a further separator the piece runs to the end of the text, and `begin` then becomes
    // size + 1, which ends the loop.
    size_t end = text.find_first_of("+, \t\r\n", begin);
    if (end == std::string_view::npos) end = text.size();
    // Neighbouring separators, as in ", ", leave an empty piece between them, which is skipped.
    if (end > begin) {
      const std::optional<std::string> number = WriteNumber(text.substr(begin, end - begin), rule);
      // WriteNumber lets 2.5 through for this kind, hence the search for a point. A seventeenth
      // number refuses the list instead of cutting it short.
      if (!number || number->find('.') != std::string::npos || ++count > 16) return std::nullopt;
      if (!written.empty()) written += rule.choices;
      written += *number;
    }
    begin = end + 1;
  }
  // Empty text, or text of separators alone, is no list.
  if (written.empty()) return std::nullopt;
  return written;
}

// Compares with each whole word, minding case: "Up" is not "up", and part of a word does not
// match. What is returned comes from the table, not from the score.
std::optional<std::string> WriteChoice(std::string_view text, const char* choices) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  for (std::string_view rest = choices; !rest.empty();) {
    const size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    if (word == text) return std::string(word);
    // The last word has no space after it. Stepping on would add 1 to npos, which wraps to 0,
    // removes nothing and repeats the same word forever.
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return std::nullopt;
}

// Too long or holding any other character, the value is refused whole, not shortened or cleaned:
// "12a" is kept, "12-a" is not.
std::optional<std::string> WriteIdentifier(std::string_view text) {
  text = Trim(text);
  if (text.empty() || text.size() > 16) return std::nullopt;
  for (char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  return std::string(text);
}

// The value as the engraver gets it; nothing when it does not parse and has no default. Container and Empty
// carry no value.
std::optional<std::string> Write(std::string_view text, const ValueRule& rule) {
  // An empty string and nullopt mean different things to the callers: the first keeps the element
  // without text, the second leaves it out.
  std::optional<std::string> written;
  switch (rule.kind) {
    case Kind::Container:
    case Kind::Empty:
      return std::string();
    case Kind::Int:
    case Kind::Decimal:
      written = WriteNumber(text, rule);
      break;
    case Kind::IntList:
      written = WriteIntList(text, rule);
      break;
    case Kind::Choice:
      written = WriteChoice(text, rule.choices);
      break;
    case Kind::Identifier:
      written = WriteIdentifier(text);
      break;
    case Kind::Text:
      written = PlainText(text);
      // Text of which PlainText keeps nothing counts as not parsed, so a lyric's text element is
      // left out and the lyric, which requires it, goes too.
      if (written->empty()) written.reset();
      break;
  }
  // Covers every kind of failure, also an empty or out-of-range value: a pitch's octave of 12 is
  // written as 4.
  if (!written && rule.fallback != nullptr) written = rule.fallback;
  return written;
}

// Below 0x80 only the listed characters pass; above it everything passes except the listed ranges,
// so letters of other scripts need no entry. A code refused here becomes a space in PlainText.
bool IsPlain(char32_t code) {
  if (code < 0x80) {
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || (code >= '0' && code <= '9') ||
           std::strchr(" .,;:!?'()-+/&*=", static_cast<int>(code)) != nullptr;
  }
  // No C1 controls, no invisible formatting or direction marks, no line or paragraph separators, no
  // private use, nothing past the planes that fonts draw.
  return code >= 0xA0 && code != 0xAD && !(code >= 0x2000 && code <= 0x200F) &&
         !(code >= 0x2028 && code <= 0x202F) && !(code >= 0x2060 && code <= 0x206F) &&
         !(code >= 0xE000 && code <= 0xF8FF) && !(code >= 0xFE00 && code <= 0xFE0F) && code != 0xFEFF &&
         !(code >= 0xFFF0 && code <= 0xFFFF) && code < 0x30000;
}

}  // namespace

// `space` is a separator still owed, written only when another kept character follows. So `a "b"`
// gives "a b": the space and the first quote merge into one, and the last quote leaves nothing
// behind.
std::string PlainText(std::string_view text, size_t maxBytes) {
  std::string plain;
  bool space = false;
  for (size_t at = 0; at < text.size();) {
    char32_t code = 0;
    const size_t length = simhost::Utf8Sequence(text, at, &code);
    const size_t begin = at;
    // An invalid sequence is passed one byte at a time, so the loop moves on and can pick up the
    // next valid character.
    at += length == 0 ? 1 : length;
    if (length == 0 || !IsPlain(code) || code == ' ') {
      // Nothing is owed before the first kept character, which keeps spaces off the front.
      space = !plain.empty();
      continue;
    }
    // Counts the owed space and the whole sequence, so the limit never splits a character or
    // leaves a space at the end.
    if (plain.size() + (space ? 1 : 0) + length > maxBytes) break;
    if (space) plain += ' ';
    space = false;
    plain.append(text, begin, length);
  }
  return plain;
}

// The rules are looked up by the name of `to`, so `to` must already carry its element name.
void CopyAttributesForEngraver(pugi::xml_node from, pugi::xml_node to) {
  for (pugi::xml_attribute attribute : from.attributes()) {
    const AttributeRule* allowed = FindAttribute(to.name(), attribute.name());
    // An attribute already on `to` wins, whether the caller set it or `from` holds the name twice.
    if (allowed == nullptr || to.attribute(attribute.name())) continue;
    if (const std::optional<std::string> written = Write(attribute.value(), allowed->value))
      to.append_attribute(attribute.name()) = written->c_str();
  }
}

// Works down from `parent`, whose name selects the rules: it must be one the table knows as a
// parent, or nothing is copied. `from` is only read.
pugi::xml_node CopyForEngraver(pugi::xml_node from, pugi::xml_node parent) {
  // Comments, text nodes and a null node end here.
  if (from.type() != pugi::node_element) return {};
  const ElementRule* rule = FindElement(parent.name(), from.name());
  // The whole subtree goes with a refused element; its children are not searched for allowed ones.
  if (rule == nullptr) return {};
  // Parsed before anything is appended, so a refused leaf leaves no trace in `parent`. For a
  // Container or Empty element the text is ignored.
  std::optional<std::string> value = Write(from.text().get(), rule->value);
  if (!value) return {};

  pugi::xml_node copy = parent.append_child(from.name());
  CopyAttributesForEngraver(from, copy);
  if (rule->value.kind == Kind::Container) {
    // A refused child is simply left out; whether the element can do without it is decided by the
    // check below.
    for (pugi::xml_node child : from.children()) CopyForEngraver(child, copy);
  } else if (!value->empty()) {
    copy.append_child(pugi::node_pcdata).set_value(value->c_str());
  }
  // Looks at the copy, not the source, so a child that was present but refused counts as missing:
  // a time whose beats is "abc" is removed whole.
  for (std::string_view required = rule->required; !required.empty();) {
    const size_t space = required.find(' ');
    if (!copy.child(std::string(required.substr(0, space)).c_str())) {
      // Takes the children copied so far with it. The handle is dead afterwards, so null is
      // returned in its place.
      parent.remove_child(copy);
      return {};
    }
    if (space == std::string_view::npos) break;
    required.remove_prefix(space + 1);
  }
  return copy;
}

}  // namespace app
