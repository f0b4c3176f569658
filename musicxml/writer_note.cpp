// Edits of one note's text; see musicxml/writer_note.h.
#include "musicxml/writer_note.h"

#include <algorithm>
#include <charconv>

#include "musicxml/reasons.h"

namespace musicxml {
namespace {

// The place of a child in MusicXML's <note> sequence; -1 for a name the sequence does not have.
int NoteRank(std::string_view name) {
  // The index in this list is the rank that InsertInOrder compares, so the entries must stay in
  // schema order: "duration" is 4 and "tie" is 5, which puts a tie after the duration.
  static constexpr std::string_view kOrder[] = {
      "grace",    "cue",      "chord",         "pitch", "duration", "tie",        "instrument",
      "footnote", "level",    "voice",         "type",  "dot",      "accidental", "time-modification",
      "stem",     "notehead", "notehead-text", "staff", "beam",     "notations",  "lyric",
      "play",     "listen"};
  // The schema allows one of these three in the same spot, so they share one rank.
  if (name == "unpitched" || name == "rest") name = "pitch";
  for (size_t i = 0; i < std::size(kOrder); ++i) {
    if (kOrder[i] == name) return static_cast<int>(i);
  }
  return -1;
}

int ToInt(std::string_view text, int fallback) {
  // from_chars does not skip leading whitespace itself, so it is stripped first. Text after the
  // digits is ignored ("12 x" gives 12), while empty, non-numeric or out-of-range text gives
  // `fallback`.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t'))
    text.remove_prefix(1);
  int value = fallback;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() ? value : fallback;
}

int BeamNumber(std::string_view beamText) {
  // A missing number attribute and an unreadable one both count as level 1.
  const std::optional<std::string_view> number = AttributeOf(beamText, "number");
  return number ? ToInt(*number, 1) : 1;
}

std::string_view TypeOf(std::string_view elementText) {
  return AttributeOf(elementText, "type").value_or("");
}

// Which piece of a tied value keeps a notation: the first, or the last.
bool GoesLast(std::string_view name, std::string_view elementText) {
  const std::string_view type = TypeOf(elementText);
  if (name == "tied") return type == "start" || type == "let-ring";
  if (name == "slur" || name == "tuplet") return type == "stop";
  // The reverse of a slur: the line leaves from the end of the held value, so its start belongs to
  // the last piece and its stop to the first. Names not listed in this function stay on the first
  // piece.
  if (name == "glissando" || name == "slide") return type == "start";
  return name == "fermata";
}

// Index after which a new <tied> goes in a <notations>: after the tieds there, else after its editorial
// children; -1 for the front.
int TiedSlot(const ElementText& notations, bool stop) {
  // A stop ignores the tieds already there and so lands before them; a start goes after the last
  // one. With footnote, tied, slur as children, a stop gets slot 0 and is inserted at index 1, a
  // start gets slot 1 and is inserted at index 2.
  int slot = -1;
  for (int i = 0; i < notations.size(); ++i) {
    const std::string_view name = notations.child(i).name;
    if (name == "footnote" || name == "level") slot = i;
    if (name == "tied" && !stop) slot = i;
  }
  return slot;
}

// The note's <notations>, laid out as the note's children are; null when it had none, and one holding
// `text` alone has been inserted in the schema's order.
ElementText* NotationsFor(ElementText& note, const std::string& text) {
  const int n = note.Find("notations");
  if (n < 0) {
    InsertInOrder(note, "notations",
                  ElementText::Make("notations", {text}, note.ChildInner(), note.ChildBeforeEnd()));
    // Null tells the caller that `text` is already in the note; inserting it again would double
    // it.
    return nullptr;
  }
  ElementText& notations = note.Nested(n);
  if (notations.separator().empty()) notations.SetSeparator(note.ChildInner());
  return &notations;
}

void AddTied(ElementText& note, std::string_view type, const Layout& layout) {
  const std::string tied = layout.Empty("tied", Concat({"type=\"", type, "\""}));
  // TiedSlot gives the index to insert after, hence the + 1; its -1 becomes index 0, the front.
  if (ElementText* notations = NotationsFor(note, tied))
    notations->Insert(TiedSlot(*notations, type == "stop") + 1, "tied", tied);
}

// Removes the <notations> children for which `drop` holds, and <notations> left without children.
template <typename Drop>
void FilterNotations(ElementText& note, Drop drop) {
  for (int n = note.Find("notations"); n >= 0;) {
    ElementText& notations = note.Nested(n);
    // Backwards, so that a removal does not shift the children still to be visited. `drop`
    // therefore sees the last child first, which matters to a callback that keeps state, as
    // TakeTuplet's does.
    for (int i = notations.size() - 1; i >= 0; --i) {
      if (drop(notations.child(i).name, notations.ChildText(i))) notations.Remove(i);
    }
    if (notations.size() == 0) {
      note.Remove(n);
      // After the removal the next child has taken index n, so the search resumes at n itself; the
      // other branch steps past the <notations> it kept.
      n = note.Find("notations", n);
    } else {
      n = note.Find("notations", n + 1);
    }
  }
}

// The element has a child of that name, compared in place.
bool ChildNamed(pugi::xml_node element, std::string_view name) {
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (Named(child, name)) return true;
  }
  return false;
}

void RemoveAll(ElementText& note, std::string_view name) {
  for (int i = note.size() - 1; i >= 0; --i) {
    if (note.child(i).name == name) note.Remove(i);
  }
}

}  // namespace

TupletRatio RatioIn(pugi::xml_node modification) {
  if (!modification) return {};
  TupletRatio ratio;
  // An absent child reads as empty text and so counts as 1. A zero or negative number voids the
  // whole ratio below.
  ratio.actual = ToInt(modification.child_value("actual-notes"), 1);
  ratio.normal = ToInt(modification.child_value("normal-notes"), 1);
  if (ratio.actual <= 0 || ratio.normal <= 0) return {};
  return ratio;
}

// The counterpart of RatioIn for a note whose text may have been edited since parsing: it searches
// the element's text instead of the parsed tree, with the same fallback of 1 and the same
// rejection of non-positive numbers.
TupletRatio WrittenRatio(const ElementText& note) {
  const int i = note.Find("time-modification");
  if (i < 0) return {};
  const std::string_view text = note.ChildText(i);
  auto number = [&](std::string_view name) {
    const size_t open = text.find(Concat({"<", name}));
    const size_t close = text.find(Concat({"</", name}), open);
    if (open == std::string::npos || close == std::string::npos) return 1;
    // The length runs from the opening tag through the closing one; the 3 stands for "</" and ">".
    // For "<actual-notes>3</actual-notes>", open is 0, close is 15 and the name has 12 characters,
    // so 30 characters are taken and ContentOf yields "3".
    return ToInt(ContentOf(text.substr(open, close + name.size() + 3 - open)), 1);
  };
  TupletRatio ratio{number("actual-notes"), number("normal-notes")};
  if (ratio.actual <= 0 || ratio.normal <= 0) return {};
  return ratio;
}

std::optional<NoteValue> WrittenValueOf(pugi::xml_node note) {
  NoteValue value;
  bool typed = false, modified = false;
  // One pass over the children: the first <type> and the first <time-modification> count, later
  // ones are ignored, and the dots add up.
  for (pugi::xml_node child = note.first_child(); child; child = child.next_sibling()) {
    if (Named(child, "type") && !typed) {
      std::string_view type = child.child_value();
      // Trims the type before it is looked up: " 16th\n" has begin 1 and its last kept character
      // at 4, so 4 characters remain. Text of whitespace alone becomes empty.
      const size_t begin = type.find_first_not_of(" \t\r\n");
      type = begin == std::string_view::npos
                 ? ""
                 : type.substr(begin, type.find_last_not_of(" \t\r\n") + 1 - begin);
      value.type = type;
      typed = true;
    }
    if (Named(child, "dot")) ++value.dots;
    if (Named(child, "time-modification") && !modified) {
      value.ratio = RatioIn(child);
      modified = true;
    }
  }
  if (!TypeDuration(value.type)) return std::nullopt;
  return value;
}

int BeamLevelsOf(std::string_view type) {
  static constexpr std::string_view kBeamed[] = {"eighth", "16th",  "32nd",  "64th",
                                                 "128th",  "256th", "512th", "1024th"};
  for (size_t i = 0; i < std::size(kBeamed); ++i) {
    // Types are listed from one beam upwards, each adding one: "32nd" is at index 2 and carries 3.
    if (kBeamed[i] == type) return static_cast<int>(i) + 1;
  }
  return 0;
}

void InsertInOrder(ElementText& note, std::string name, std::string text) {
  // The new child goes after the last child of equal or lower rank, so a repeated name follows its
  // siblings. With pitch (3), duration (4), voice (9), a tie (5) goes in at index 2. Children of
  // unknown name have rank -1 and do not affect the place; a new child of unknown name goes to the
  // front.
  const int rank = NoteRank(name);
  int at = 0;
  for (int i = 0; i < note.size(); ++i) {
    const int other = NoteRank(note.child(i).name);
    if (other >= 0 && other <= rank) at = i + 1;
  }
  note.Insert(at, std::move(name), std::move(text));
}

void WriteDuration(ElementText& note, std::string_view divisions) {
  const int i = note.Find("duration");
  if (i < 0) {
    InsertInOrder(note, "duration", Concat({"<duration>", divisions, "</duration>"}));
  } else if (ContentOf(note.ChildText(i)) != divisions) {
    note.SetContent(i, divisions);
  }
}

void WriteValue(ElementText& note, const NoteValue& value, TupletRatio own, bool writeType,
                const Layout& layout) {
  int type = note.Find("type");
  if (type >= 0) {
    if (ContentOf(note.ChildText(type)) != value.type) note.SetContent(type, value.type);
  } else if (writeType) {
    InsertInOrder(note, "type", Concat({"<type>", value.type, "</type>"}));
    // The insertion chose the place, so the index is looked up again; it also tells the steps
    // below that the note now has a type.
    type = note.Find("type");
  }
  if (type >= 0) {
    int dots = note.Count("dot");
    // Surplus dots go from the end, so the earliest ones keep their original text: from two dots
    // to one, the second is removed.
    for (int i = note.size() - 1; i >= 0 && dots > value.dots; --i) {
      if (note.child(i).name == "dot") note.Remove(i), --dots;
    }
    for (; dots < value.dots; ++dots) InsertInOrder(note, "dot", layout.Empty("dot"));
  }

  // Looked up only now, because the type and dot edits above can shift the children's indices.
  const int modification = note.Find("time-modification");
  if (value.ratio.IsNone()) {
    if (modification >= 0) note.Remove(modification);
  } else if (value.ratio != own && type >= 0) {
    // Reached only when the ratio differs from the one the note is written in; an unchanged ratio
    // keeps its element's original text. A changed one is replaced whole, so no other child of the
    // old element remains beside the new numbers.
    const std::string text =
        ElementText::Make("time-modification",
                          {"<actual-notes>" + std::to_string(value.ratio.actual) + "</actual-notes>",
                           "<normal-notes>" + std::to_string(value.ratio.normal) + "</normal-notes>"},
                          note.ChildInner(), note.ChildBeforeEnd());
    if (modification >= 0) {
      note.SetChildText(modification, text);
    } else {
      InsertInOrder(note, "time-modification", text);
    }
  }

  // The rest now stands for a written value and no longer for the whole measure. The attribute
  // goes whatever its value is.
  const int rest = note.Find("rest");
  if (rest >= 0 && AttributeOf(note.ChildText(rest), "measure")) {
    note.SetChildText(rest, WithoutAttribute(note.ChildText(rest), "measure"));
  }
}

// Meant for a value split into two or more pieces: for a pitched note, First always gains a tie
// start and Last a tie stop, so a value that stays one note must not come here.
void WritePiece(ElementText& note, PiecePlace place, bool rest, const Layout& layout) {
  const bool first = place == PiecePlace::First, last = place == PiecePlace::Last;
  // Ties: a cue note has no <tie> (MusicXML leaves it out of a cue note), only the tied notation.
  if (!rest && note.Find("cue") < 0) {
    // Clears the ties on the sides that face another piece, so that the ones added below are not
    // doubled. For a note with both stop and start, First keeps the stop, Last keeps the start and
    // Middle keeps neither.
    for (int i = note.size() - 1; i >= 0; --i) {
      if (note.child(i).name != "tie") continue;
      const std::string_view type = TypeOf(note.ChildText(i));
      if (place == PiecePlace::Middle || (first && type == "start") || (last && type == "stop"))
        note.Remove(i);
    }
    if (!first) {
      const std::string stop = layout.Empty("tie", "type=\"stop\"");
      const int tie = note.Find("tie");
      if (tie >= 0) {
        // On the last piece the original tie start may still be there; InsertInOrder would put the
        // stop after it, so the stop is inserted directly before the first tie.
        note.Insert(tie, "tie", stop);
      } else {
        InsertInOrder(note, "tie", stop);
      }
    }
    if (!last) InsertInOrder(note, "tie", layout.Empty("tie", "type=\"start\""));
  }

  // Must run before the AddTied calls: the tied start added to First and the stop added to Last
  // are the very ones this filter drops there. A rest's pieces are filtered too, so a fermata ends
  // up on the last one only.
  FilterNotations(note, [&](std::string_view name, std::string_view text) {
    if (place == PiecePlace::Middle) return true;
    return GoesLast(name, text) != last;
  });
  if (!rest) {
    if (!first) AddTied(note, "stop", layout);
    if (!last) AddTied(note, "start", layout);
  }
  // A continuation would otherwise repeat the syllable, the accidental and the beam of the piece
  // before it, since each piece begins as a copy.
  if (!first) {
    RemoveAll(note, "lyric");
    RemoveAll(note, "accidental");
    RemoveAll(note, "beam");
  }
}

std::map<int, std::string> BeamsOf(const ElementText& note) {
  std::map<int, std::string> beams;
  for (int i = 0; i < note.size(); ++i) {
    if (note.child(i).name != "beam") continue;
    const std::string_view text = note.ChildText(i);
    // If two beams share a level, the later one wins. The values are copied, so the map stays
    // usable after the note is edited.
    beams[BeamNumber(text)] = std::string(ContentOf(text));
  }
  return beams;
}

void KeepBeamLevels(ElementText& note, int levels) {
  // A note going from 16th to eighth allows 1 level, so its beam 2 goes and beam 1 stays; with 0
  // levels, beams numbered 1 and up all go.
  for (int i = note.size() - 1; i >= 0; --i) {
    if (note.child(i).name == "beam" && BeamNumber(note.ChildText(i)) > levels) note.Remove(i);
  }
}

void SetBeam(ElementText& note, int level, std::string_view value) {
  for (int i = 0; i < note.size(); ++i) {
    if (note.child(i).name != "beam") continue;
    const std::string_view text = note.ChildText(i);
    // A beam that already has the value is not rewritten.
    if (BeamNumber(text) == level && ContentOf(text) != value) note.SetContent(i, value);
  }
}

void RemoveBeam(ElementText& note, int level) {
  for (int i = note.size() - 1; i >= 0; --i) {
    if (note.child(i).name == "beam" && BeamNumber(note.ChildText(i)) == level) note.Remove(i);
  }
}

std::vector<TupletMark> TupletsOf(ElementText& note) {
  std::vector<TupletMark> marks;
  for (int n = note.Find("notations"); n >= 0; n = note.Find("notations", n + 1)) {
    ElementText& notations = note.Nested(n);
    for (int i = 0; i < notations.size(); ++i) {
      if (notations.child(i).name != "tuplet") continue;
      const std::string_view text = notations.ChildText(i);
      // The mark owns copies of its strings, so it stays valid when the <tuplet> is later taken
      // out or moved.
      marks.push_back({std::string(TypeOf(text)), std::string(AttributeOf(text, "number").value_or("1")),
                       std::string(text)});
    }
  }
  return marks;
}

std::optional<std::string> TakeTuplet(ElementText& note, std::string_view type, std::string_view number) {
  std::optional<std::string> taken;
  // `taken` doubles as the stop flag: once it is set, nothing more is dropped. As FilterNotations
  // goes backwards within a <notations>, the last match in the first <notations> that has one is
  // taken. The text is copied before the removal.
  FilterNotations(note, [&](std::string_view name, std::string_view text) {
    if (taken || name != "tuplet" || TypeOf(text) != type ||
        AttributeOf(text, "number").value_or("1") != number)
      return false;
    taken = std::string(text);
    return true;
  });
  return taken;
}

void AddNotation(ElementText& note, std::string text) {
  ElementText* notations = NotationsFor(note, text);
  if (notations == nullptr) return;
  std::string name = "tuplet";
  // The element's name is read from its own text, up to the first space, slash or bracket: in
  // "<fermata/>" the slash is at 8, so 7 characters from index 1 give "fermata".
  if (text.size() > 1) name = text.substr(1, text.find_first_of(" \t\r\n/>") - 1);
  notations->Insert(notations->size(), std::move(name), std::move(text));
}

void AddTuplet(ElementText& note, std::string text, bool start) {
  const int n = note.Find("notations");
  // Only a start in a note that already has <notations> needs a special place; the rest is
  // appended.
  if (!start || n < 0) return AddNotation(note, std::move(text));
  ElementText& notations = note.Nested(n);
  for (int i = 0; i < notations.size(); ++i) {
    if (notations.child(i).name == "tuplet" && TypeOf(notations.ChildText(i)) == "stop") {
      // This path inserts without going through NotationsFor, so it sets the missing separator
      // itself.
      if (notations.separator().empty()) notations.SetSeparator(note.ChildInner());
      // The stop and what follows it move one place on: with tied and tuplet stop as children, the
      // start takes index 1 and the stop becomes index 2.
      notations.Insert(i, "tuplet", text);
      return;
    }
  }
  AddNotation(note, std::move(text));
}

bool RemovedHoldsNothing(pugi::xml_node removed) {
  // Only the nearest preceding element decides; whitespace and comments between are skipped. With
  // no element before it, the removed one passes this test.
  for (pugi::xml_node before = removed.previous_sibling(); before; before = before.previous_sibling()) {
    if (before.type() != pugi::node_element) continue;
    const char* name = before.name();
    if (NameIs(name, "note") ? ChildNamed(before, "grace")
                             : !NameIs(name, "backup") && !NameIs(name, "forward"))
      return false;
    break;
  }
  for (pugi::xml_node child = removed.first_child(); child; child = child.next_sibling()) {
    const char* name = child.name();
    // The first letter is tested before the full comparison to keep this common check cheap. Any
    // <notations> gives false, even one with tuplet brackets alone; RemovedCannotMove then looks
    // inside it.
    if ((name[0] == 'l' && NameIs(name, "lyric")) || (name[0] == 'n' && NameIs(name, "notations")))
      return false;
  }
  return true;
}

std::string RemovedCannotMove(pugi::xml_node removed, pugi::xml_node taker) {
  if (RemovedHoldsNothing(removed)) return {};
  // Again the nearest element decides: a backup, a forward or an ordinary note ends the search,
  // anything else is the reason returned.
  for (pugi::xml_node before = removed.previous_sibling(); before; before = before.previous_sibling()) {
    if (before.type() != pugi::node_element) continue;
    if (Named(before, "backup") || Named(before, "forward")) break;
    if (Named(before, "note") && !ChildNamed(before, "grace")) break;
    return reasons::BeforeRemovedRest(before.name(), Named(before, "note"));
  }
  // What the taker's first note holds already, or why it can hold nothing.
  const auto refused = [&](std::string_view what) {
    return taker ? reasons::TakerHasOwn(what) : reasons::NothingToTake(what);
  };
  const auto number = [](pugi::xml_node lyric) {
    return std::string_view(lyric.attribute("number") ? lyric.attribute("number").value() : "1");
  };
  for (pugi::xml_node child = removed.first_child(); child; child = child.next_sibling()) {
    if (Named(child, "lyric")) {
      // Without a taker the lyric is refused at once. Otherwise only an equal number clashes: a
      // lyric 2 can join a note that has just lyric 1, and a lyric without a number counts as "1".
      bool held = !taker;
      for (pugi::xml_node other = taker.child("lyric"); other && !held; other = other.next_sibling("lyric"))
        held = number(other) == number(child);
      if (held) return refused("lyric");
    }
    if (!Named(child, "notations")) continue;
    for (pugi::xml_node notation = child.first_child(); notation; notation = notation.next_sibling()) {
      // These three are not moved, so they cannot clash. The list must match the one skipped in
      // MoveRestBelongings, or something would be moved unchecked or refused needlessly.
      if (notation.type() != pugi::node_element || Named(notation, "tuplet") || Named(notation, "footnote") ||
          Named(notation, "level"))
        continue;
      bool held = !taker;
      // Compared by element name alone, over all of the taker's <notations>: a fermata on the rest
      // is refused if the taker has any fermata.
      for (pugi::xml_node notations = taker.child("notations"); notations && !held;
           notations = notations.next_sibling("notations"))
        held = static_cast<bool>(notations.child(notation.name()));
      if (held) return refused(notation.name());
    }
  }
  return {};
}

// Makes no check for clashes, so RemovedCannotMove has to have returned "" first. Texts are copied
// into the takers, and nothing is removed from `rest` here. `first` and `last` may be the same
// note when the new value is a single piece.
std::vector<std::string> MoveRestBelongings(ElementText& rest, ElementText& first, ElementText& last) {
  std::vector<std::string> moved;
  const auto said = [&](std::string_view name) {
    if (std::find(moved.begin(), moved.end(), name) == moved.end()) moved.emplace_back(name);
  };
  for (int i = 0; i < rest.size(); ++i) {
    const std::string_view name = rest.child(i).name;
    if (name == "lyric") {
      // Goes after the lyrics the note already has, since equal ranks keep their order.
      InsertInOrder(first, "lyric", std::string(rest.ChildText(i)));
      said(name);
    } else if (name == "notations") {
      ElementText& notations = rest.Nested(i);
      for (int n = 0; n < notations.size(); ++n) {
        const std::string_view notation = notations.child(n).name;
        if (notation == "tuplet" || notation == "footnote" || notation == "level") continue;
        AddNotation(last, std::string(notations.ChildText(n)));
        said(notation);
      }
    }
  }
  return moved;
}

std::string_view ContentOf(std::string_view elementText) {
  // From the first '>' to the last '<'. In a self-closing "<dot/>" the only '<' comes before the
  // '>', so the content is empty. The result is a view into the argument and must not outlive it
  // or an edit of its text; entities are left undecoded.
  const size_t open = elementText.find('>');
  const size_t close = elementText.rfind('<');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return {};
  std::string_view content = elementText.substr(open + 1, close - open - 1);
  while (!content.empty() && (content.front() == ' ' || content.front() == '\n' || content.front() == '\r' ||
                              content.front() == '\t'))
    content.remove_prefix(1);
  while (!content.empty() && (content.back() == ' ' || content.back() == '\n' || content.back() == '\r' ||
                              content.back() == '\t'))
    content.remove_suffix(1);
  return content;
}

}  // namespace musicxml
