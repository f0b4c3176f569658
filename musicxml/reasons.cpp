// The reasons and notes that take a value; see musicxml/reasons.h.
#include "musicxml/reasons.h"

namespace musicxml::reasons {
namespace {

// Takes the bare element name and adds the brackets itself, so "fermata" gives "<fermata>"; a name
// passed with brackets would get them twice.
std::string Tag(std::string_view element) { return std::string("<").append(element).append(">"); }

}  // namespace

std::string ChordOf(size_t notes) { return "a chord of " + std::to_string(notes) + " notes"; }

std::string NoteWithTwo(std::string_view element) { return "a note with two " + Tag(element); }

std::string NoValuesSay(const Fraction& duration) {
  return "no note values say a duration of " + duration.ToString() + " quarters";
}

std::string BeforeRemovedRest(std::string_view element, bool graceNote) {
  // The empty test must come first, since front() on an empty view is undefined. Only lower-case
  // vowels count.
  const bool vowel =
      !element.empty() && std::string_view("aeiou").find(element.front()) != std::string_view::npos;
  // With graceNote set, element does not affect the text.
  const std::string what = graceNote ? "a grace note" : (vowel ? "an " : "a ") + Tag(element);
  return what + " before a removed rest would move to its end";
}

std::string TakerHasOwn(std::string_view element) {
  return "the note before a removed rest has its own " + Tag(element);
}

std::string NothingToTake(std::string_view element) {
  return "a removed rest's " + Tag(element) + " has no note before it to go to";
}

// Both values go in as given, so a caller with several divisions joins them beforehand.
std::string DivisionsRaised(std::string_view from, std::string_view to) {
  return std::string("divisions raised from ").append(from).append(" to ").append(to);
}

std::string BelongingsMoved(const std::vector<std::string>& elements) {
  std::string names;
  // The first name gets no separator, even when it is also the last; three names read "<a>, <b>
  // and <c>".
  for (size_t i = 0; i < elements.size(); ++i)
    names += (i == 0 ? "" : i + 1 == elements.size() ? " and " : ", ") + Tag(elements[i]);
  return "the " + names + " of a removed rest moved to the note before it";
}

}  // namespace musicxml::reasons
