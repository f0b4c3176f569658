// Every reason the brenvar program gives for what it carries unchanged, and every note of what the writer
// did beyond re-notation, as the program words them (musicxml/score_note.h puts them at their place). The
// README's list of reasons follows this file: a reason added here is added there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "musicxml/fraction.h"

namespace musicxml::reasons {

// What every note of something left as written says before its reason.
inline constexpr std::string_view kCarried = "carried unchanged";

// Read, and not held by the host's records: the voice of that measure stays out of the document.
inline constexpr std::string_view kTooManyVoices = "more than 20 voices on the staff";  // kMaxLayers
inline constexpr std::string_view kOverlapping = "overlapping notes in one voice";
inline constexpr std::string_view kTooManyEntries = "more than 32767 entries in one voice of a measure";
inline constexpr std::string_view kBelowOneUnit = "a duration below one unit";
inline constexpr std::string_view kAboveUnits = "a duration above 32767 units";
inline constexpr std::string_view kPositionRange = "a position beyond the host's 32-bit range";
inline constexpr std::string_view kBackupPastStart = "a <backup> past the measure's start";

// Read as one entry that the command must not change: its voice of the measure is put back if it does.
// "a chord of 13 notes": more notes than an entry holds.
std::string ChordOf(size_t notes);
inline constexpr std::string_view kChordDurations = "chord notes of different durations";
inline constexpr std::string_view kChordVoices = "chord notes in different voices";
// "a note with two <duration>": a field that a note gives twice.
std::string NoteWithTwo(std::string_view element);
inline constexpr std::string_view kStrayChord = "a <chord/> note that follows no note";
inline constexpr std::string_view kRestsAndNotes = "a chord of rests and notes";

// Changed by the command but not writable: the voice of the measure is put back as it was.
// "no note values say a duration of 1173/1778 quarters".
std::string NoValuesSay(const Fraction& duration);
// New values that only divisions past the reader's limits (kMaxDivisions, kMaxDurationDivisions) would say.
inline constexpr std::string_view kCannotRaise = "divisions that cannot be raised far enough";
// A measure whose changes would move an unchanged element before its start, or whose times leave 64-bit
// fractions: every voice the command changed in it is put back.
inline constexpr std::string_view kBeginsBeforeMeasure = "an element would begin before the measure";
inline constexpr std::string_view kPast64Bits = "a value past what 64-bit fractions hold";
inline constexpr std::string_view kTimePast64Bits = "a time past what 64-bit fractions hold";
// "a <direction> before a removed rest would move to its end" (`element` its name), or "a grace note ..."
// for a grace note.
std::string BeforeRemovedRest(std::string_view element, bool graceNote);
// "the note before a removed rest has its own <fermata>": a notation or <lyric> it has already.
std::string TakerHasOwn(std::string_view element);
// "a removed rest's <fermata> has no note before it to go to".
std::string NothingToTake(std::string_view element);

// Done beyond re-notation.
// "divisions raised from 3, 4 to 6, 8": each value of the part's <divisions>, before and after.
std::string DivisionsRaised(std::string_view from, std::string_view to);
// "the <fermata> and <lyric> of a removed rest moved to the note before it".
std::string BelongingsMoved(const std::vector<std::string>& elements);

}  // namespace musicxml::reasons
