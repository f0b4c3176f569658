// A MusicXML score read into the simulated host's document, with what each host entry came from. Made by
// musicxml/reader.h, read by the writer (musicxml/writer.h), the command run (musicxml/score_run.h) and the
// brenvar program.
//
// Host document: staff number = slot = 1 + the staff's index in score order (parts in part-list order, the
// staves of a part in their order); measure m (from 1) is the m-th <measure> of every part; the voices of
// each staff are its layers 0, 1, ... in order of first appearance. Every record's host bytes are those the
// simulated host derives for its index in the layer (simhost::FillEntryHostBytes), so that after the
// command each surviving record names, through simhost::FindEntryHostIndex, the source it came from.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <vector>

#include "musicxml/fraction.h"
#include "musicxml/score_file.h"
#include "musicxml/score_note.h"
#include "simhost/document.h"

namespace musicxml {

// Host layers at most: the most a frame header's layer field is used for by the plug-in.
inline constexpr int kMaxLayers = 20;

// One staff of the host document: one staff of one part.
struct StaffSource {
  int16_t number = 0;               // host staff number and slot
  int partIndex = 0;                // into ImportedScore::parts
  int staffInPart = 1;              // as MusicXML's <staff> numbers it, from 1
  std::vector<std::string> voices;  // the <voice> values that are its layers, layer 0 first
};

struct PartSource {
  std::string id;                        // the <part> id
  std::string name;                      // <part-name> of its <score-part>, "" when there is none
  pugi::xml_node element;                // the <part>
  std::vector<pugi::xml_node> measures;  // its <measure> elements; index m - 1 is host measure m
  // Per quarter, in effect at the start of each of its measures (aligned with `measures`): 1 before any
  // <divisions>, then the first of each <attributes>' as the measure walk takes them (measure_walker.h).
  std::vector<int64_t> divisions;
  int staffCount = 1;  // <staves>, at most as the part declares or uses
  int firstStaff = 0;  // index into ImportedScore::staves of its staff 1
};

// One host measure, the same in every part.
struct MeasureSource {
  std::string number;  // the number attribute of the first part's <measure> ("" when it has none)
  bool implicit = false;
  Fraction length;   // exact quarters from its content: the longest any part's voices reach
  Fraction nominal;  // exact quarters of its time signature (0 where there is none, e.g. senza misura)
  // Where positions begin, from the start of a full measure: nominal - length for a short measure that is an
  // upbeat (the first, one marked implicit, or one that begins a section after a final or double barline or
  // a repeat) and inside no ending, 0 otherwise. Host position = FloorUnits(offset + time).
  Fraction offset;
};

// Where one host entry came from.
struct EntrySource {
  enum class Kind {
    Note,     // a <note> with pitch or unpitched, or a chord of them (elements in document order)
    Rest,     // a <note> with <rest>
    Forward,  // a <forward> with a <voice>: silence in that voice, written back as a forward
    Gap,      // silence between two elements of a voice that no element covers; written back implicitly
  };
  Kind kind = Kind::Note;
  // The <note>s of the chord, the <note>, the <forward>; none for Gap. A run of ImportedScore::elements.
  std::span<const pugi::xml_node> elements;
  Fraction start;         // exact quarters from the start of a full measure (MeasureSource::offset included)
  Fraction duration;      // exact quarters
  int64_t divisions = 0;  // divisions per quarter in effect at the element (0 for Gap)
  // Carried unchanged whatever the command does (a chord of more than 12 notes, or whose members disagree on
  // duration): a layer in which the command changed such an entry is put back as it was (score_run.h).
  bool carried = false;
  std::string carriedReason;  // why (musicxml/reasons.h), for the report
};

struct ImportedScore {
  ScoreFile file;  // the bytes read and their form, kept for writing back
  // The parsed UTF-8 text of the root file (file.xml). Nodes below point into it: never copy the score.
  // Parsed with pugi::parse_embed_pcdata: an element's text before its first child is the element's value
  // (child_value() and text() give it), not a text node; read text through those, never by its nodes.
  std::unique_ptr<pugi::xml_document> xml = std::make_unique<pugi::xml_document>();

  std::vector<PartSource> parts;
  std::vector<StaffSource> staves;      // index = number - 1
  std::vector<MeasureSource> measures;  // index = host measure - 1
  // The elements of every entry, each entry's in one run (EntrySource::elements); never grown once read.
  std::vector<pugi::xml_node> elements;
  // Aligned with document.layers: sources.at(key)[i] is where document.layers.at(key).entries[i] came from.
  std::map<simhost::LayerKey, std::vector<EntrySource>> sources;
  // What the host's records cannot hold, carried unchanged (Kind::Carried): one per voice of a measure, its
  // place the part's staff, the measure, the voice and the element that the host cannot hold.
  std::vector<ScoreNote> carried;

  // layerCount = the most layers any staff has (1 to 20), every layer shown, selection empty.
  simhost::Document document;

  // Where each line of file.xml begins (0 first), made by the first LineOf: a score read on one thread may be
  // shared once LineOf has been called.
  mutable std::vector<size_t> lineStarts;

  // The line (from 1) of a byte offset of file.xml, for messages.
  int LineOf(ptrdiff_t offset) const;
  // "Violin (P1)" or "P1" when the part has no name.
  std::string PartLabel(int partIndex) const;
  // "Piano (P1), staff 2" for a part of several staves, else PartLabel.
  std::string StaffLabel(int16_t staffNumber) const;
  // "m.12" with the printed number; "m.(7)" for a host measure whose <measure> has no number.
  std::string MeasureLabel(int measure) const;
};

}  // namespace musicxml
