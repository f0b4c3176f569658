// Edits of the original bytes, their splice, decimals, tag attributes and layout; see musicxml/writer_text.h.
#include "musicxml/writer_text.h"

#include <algorithm>

namespace musicxml {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// An empty range removes no bytes, so the edit only adds its text before `begin`.
bool IsInsert(const TextEdit& edit) { return edit.begin == edit.end; }

// Order of the splice: by offset; at one offset inserts first, in the order they were made.
bool EditBefore(const TextEdit& a, const TextEdit& b) {
  // With an insert at 5 and a replacement of [5, 8), the insert goes first. Two inserts at 5
  // compare equal both ways, so only a stable sort keeps them in the order they were made.
  if (a.begin != b.begin) return a.begin < b.begin;
  return IsInsert(a) && !IsInsert(b);
}

struct Attribute {
  size_t begin = 0;  // the attribute name's first byte
  std::string_view name;
  size_t valueBegin = 0;
  size_t valueEnd = 0;  // the closing quote
};

// The attributes of the start tag at tagBegin ('<'), in order; stops at the tag's end or at text it cannot
// read as attributes.
template <typename Visit>
void ForEachAttribute(std::string_view text, size_t tagBegin, Visit visit) {
  // Skips the element's name. In an end tag this stops at once on the '/', and the loop below then
  // returns without a visit.
  size_t at = tagBegin + 1;
  while (at < text.size() && !IsSpace(text[at]) && text[at] != '>' && text[at] != '/') ++at;
  while (at < text.size()) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size() || text[at] == '>' || text[at] == '/') return;
    Attribute attribute;
    attribute.begin = at;
    while (at < text.size() && !IsSpace(text[at]) && text[at] != '=' && text[at] != '>') ++at;
    attribute.name = text.substr(attribute.begin, at - attribute.begin);
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size() || text[at] != '=') return;
    ++at;
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return;
    // Only the quote character that opened the value closes it, so the other kind of quote, a '>'
    // or a '/' may stand inside a value without ending the tag.
    const size_t close = text.find(text[at], at + 1);
    if (close == std::string_view::npos) return;
    attribute.valueBegin = at + 1;
    attribute.valueEnd = close;
    // `visit` returns false to end the walk early, true to be given the next attribute.
    if (!visit(attribute)) return;
    at = close + 1;
  }
}

// The first attribute with exactly this name wins, and the walk stops there.
std::optional<Attribute> FindAttribute(std::string_view text, size_t tagBegin, std::string_view name) {
  std::optional<Attribute> found;
  ForEachAttribute(text, tagBegin, [&](const Attribute& attribute) {
    if (attribute.name != name) return true;
    found = attribute;
    return false;
  });
  return found;
}

// Elements whose id attribute refers to an ID elsewhere (IDREF: a score-instrument, a midi-device, a part)
// rather than being one: a copy keeps it.
bool IdIsAReference(std::string_view tag) {
  // `tag` begins at its '<' and may run on far past the tag. For "<part id=..." the delimiter is
  // at 5, so the name is the 4 bytes from 1, "part".
  const size_t end = tag.find_first_of(" \t\r\n/>", 1);
  const std::string_view name =
      tag.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
  // Names are compared whole, so "part" in this list does not cover "score-part", whose id is
  // treated as an ID of its own.
  for (const std::string_view reference : {"instrument", "play", "midi-device", "midi-instrument",
                                           "instrument-change", "instrument-link", "part"}) {
    if (name == reference) return true;
  }
  return false;
}

}  // namespace

void SourceText::SetOverlay(std::vector<TextEdit> edits) {
  // FirstFrom searches by halves and Slice walks forward, so both depend on this order.
  std::sort(edits.begin(), edits.end(),
            [](const TextEdit& a, const TextEdit& b) { return a.begin < b.begin; });
  overlay_ = std::move(edits);
}

std::vector<TextEdit>::const_iterator SourceText::FirstFrom(size_t begin) const {
  return std::lower_bound(overlay_.begin(), overlay_.end(), begin,
                          [](const TextEdit& edit, size_t at) { return edit.begin < at; });
}

// Looking at one edit is enough: edits are sorted and do not overlap, so if the first one from
// range.begin ends past the range, the later ones lie past it too. For the range [10, 20), an edit
// of [12, 14) counts and one of [18, 25) does not.
bool SourceText::Overlays(ByteRange range) const {
  const auto it = FirstFrom(range.begin);
  return it != overlay_.end() && it->end <= range.end;
}

// Offsets are those of the original text, not of the edited one, and `begin` must not exceed
// `end`. With "<a>12</a>" and an overlay edit of [3, 5) to "24", Slice(0, 9) copies "<a>", then
// "24", then "</a>". An edit that crosses either end of the range is left out, and the original
// bytes are copied there.
std::string SourceText::Slice(size_t begin, size_t end) const {
  auto it = FirstFrom(begin);
  std::string out;
  out.reserve(end - begin);
  size_t at = begin;
  for (; it != overlay_.end() && it->end <= end; ++it) {
    out.append(text_.substr(at, it->begin - at));
    out.append(it->text);
    at = it->end;
  }
  out.append(text_.substr(at, end - at));
  return out;
}

void SortEdits(std::vector<TextEdit>::iterator begin, std::vector<TextEdit>::iterator end) {
  // Ranges of no or one edit return here too, so `begin + 1` below is a valid iterator.
  if (std::is_sorted(begin, end, EditBefore)) return;
  if (end - begin > 16) {
    std::stable_sort(begin, end, EditBefore);
    return;
  }
  // A measure's few edits: an insertion sort, stable, without stable_sort's buffer.
  for (auto at = begin + 1; at < end; ++at) {
    // Swaps only while the later edit is strictly before its neighbour; equal inserts therefore
    // never pass each other.
    for (auto back = at; back > begin && EditBefore(*back, *(back - 1)); --back)
      std::iter_swap(back, back - 1);
  }
}

std::optional<std::string> Splice(const SourceText& source, std::vector<TextEdit> edits) {
  SortEdits(edits.begin(), edits.end());
  // Overlay edits that no edit covers are made too.
  std::vector<TextEdit> all;
  if (!source.overlay().empty()) {
    all.reserve(edits.size() + source.overlay().size());
    size_t next = 0;
    for (const TextEdit& leaf : source.overlay()) {
      // Passes the inserts and the replacements that end before this leaf, leaving at `next` the
      // first replacement that could cover it. An insert is passed even when it stands after the
      // leaf, since it can cover nothing.
      while (next < edits.size() && (IsInsert(edits[next]) || edits[next].end <= leaf.begin)) {
        all.push_back(std::move(edits[next]));
        ++next;
      }
      // `next` stays where it is after a covered leaf, because one replacement may cover several.
      // A leaf that is only partly inside an edit is not covered: it is added, and the overlap
      // check below then fails the splice.
      const bool covered =
          next < edits.size() && edits[next].begin <= leaf.begin && leaf.end <= edits[next].end;
      if (!covered) all.push_back(leaf);
    }
    for (; next < edits.size(); ++next) all.push_back(std::move(edits[next]));
    // The merge can leave an insert at 20 ahead of a leaf at 10, as inserts are passed early.
    // Sorting again restores the order that the copying below needs.
    std::stable_sort(all.begin(), all.end(), EditBefore);
  } else {
    all = std::move(edits);
  }

  const std::string_view text = source.text();
  size_t size = text.size(), at = 0;
  for (const TextEdit& edit : all) {
    // Every edit is checked before any output is built. Edits that touch, such as [3, 5) and [5,
    // 7), are accepted, while an insert strictly inside a replaced range counts as an overlap.
    if (edit.begin < at || edit.end > text.size() || edit.end < edit.begin) return std::nullopt;
    // The replaced ranges are disjoint and inside the text, so the subtraction cannot go below
    // zero, and the sum is the exact length of the result.
    size = size - (edit.end - edit.begin) + edit.text.size();
    at = edit.end;
  }
  std::string out;
  out.reserve(size);
  at = 0;
  for (const TextEdit& edit : all) {
    out.append(text.substr(at, edit.begin - at));
    out.append(edit.text);
    at = edit.end;
  }
  out.append(text.substr(at));
  return out;
}

std::optional<Fraction> ParseDecimal(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The value is gathered as num / den, with den a power of ten: "-1.5" becomes 15 over 10, and
  // the sign is applied at the end.
  __int128 num = 0, den = 1;
  bool point = false, digit = false;
  int significant = 0;
  for (const char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    // A second point ends up here too, as do exponents, inner spaces and a second sign.
    if (c < '0' || c > '9') return std::nullopt;
    digit = true;
    // Zeros that lead the whole part are free, so "00012" uses 2 of the 30 digits. After the point
    // they must be counted because they scale den: "0.05" gives 5 over 100.
    if (num == 0 && c == '0' && !point) continue;
    // At 30 digits both num and den stay at or below 10^30, well inside a signed 128-bit integer.
    if (++significant > 30) return std::nullopt;
    num = num * 10 + (c - '0');
    if (point) den *= 10;
  }
  // Refuses "", "-" and ".", which get through the loop without a digit; "5." and ".25" are
  // accepted.
  if (!digit) return std::nullopt;
  return Fraction::Make(negative ? -num : num, den);
}

std::optional<std::string> FormatDecimal(const Fraction& value) {
  // Must not be zero, or the two loops below would not end. The fraction should be in lowest terms
  // as well: 3/6 would be refused for its factor of 3, though 1/2 has a decimal.
  int64_t den = value.den();
  int twos = 0, fives = 0;
  while (den % 2 == 0) den /= 2, ++twos;
  while (den % 5 == 0) den /= 5, ++fives;
  if (den != 1) return std::nullopt;
  // A denominator of 2^a * 5^b needs max(a, b) decimal places. For 3/40, 40 is 2^3 * 5, so there
  // are 3 places; multiplying 3 by the two missing fives gives 75, which stands for 75/1000.
  const int places = std::max(twos, fives);
  // Widened before it is negated, since the lowest int64_t has no positive counterpart in 64 bits.
  unsigned __int128 scaled = value.num() < 0 ? -static_cast<__int128>(value.num()) : value.num();
  for (int i = 0; i < places - twos; ++i) scaled *= 2;
  for (int i = 0; i < places - fives; ++i) scaled *= 5;
  // Digits from the last, the point after `places` of them, at least one digit before it.
  std::string reversed;
  // Running on while `written <= places` pads with zeros: 75 with 3 places yields 5, 7, 0, the
  // point and 0, which reversed is "0.075". It also makes zero come out as "0" rather than as
  // nothing.
  for (int written = 0; scaled != 0 || written <= places; ++written) {
    if (written == places && places > 0) reversed.push_back('.');
    reversed.push_back(static_cast<char>('0' + static_cast<int>(scaled % 10)));
    scaled /= 10;
  }
  if (value.num() < 0) reversed.push_back('-');
  return std::string(reversed.rbegin(), reversed.rend());
}

// When something else stands before the element on its line, only the blanks between them are
// taken. The line break after the range is left alone, so whatever follows still starts its own
// line.
ByteRange WithLeadingLineSpace(std::string_view text, ByteRange range) {
  size_t begin = range.begin;
  while (begin > 0 && (text[begin - 1] == ' ' || text[begin - 1] == '\t')) --begin;
  if (begin > 0 && text[begin - 1] == '\n') {
    --begin;
    if (begin > 0 && text[begin - 1] == '\r') --begin;
  }
  return {begin, range.end};
}

std::string_view EndTagIndent(std::string_view elementText) {
  if (elementText.ends_with("/>")) return {};
  // The last '<' of an element's own text is that of its end tag; at offset 0 it is the start
  // tag's, and there is no end tag to measure.
  const size_t lt = elementText.rfind('<');
  if (lt == std::string_view::npos || lt == 0) return {};
  size_t begin = lt;
  while (begin > 0 && (elementText[begin - 1] == ' ' || elementText[begin - 1] == '\t')) --begin;
  // The end tag follows other content on its line, so it has no indent of its own.
  if (begin == 0 || elementText[begin - 1] != '\n') return {};
  --begin;
  if (begin > 0 && elementText[begin - 1] == '\r') --begin;
  return elementText.substr(begin, lt - begin);
}

std::optional<std::string_view> AttributeOf(std::string_view elementText, std::string_view name) {
  // The tag is taken to begin at offset 0, so `elementText` must start with the element's '<'.
  const std::optional<Attribute> found = FindAttribute(elementText, 0, name);
  if (!found) return std::nullopt;
  return elementText.substr(found->valueBegin, found->valueEnd - found->valueBegin);
}

std::optional<ByteRange> AttributeValueRange(std::string_view text, size_t tagBegin, std::string_view name) {
  const std::optional<Attribute> found = FindAttribute(text, tagBegin, name);
  if (!found) return std::nullopt;
  return ByteRange{found->valueBegin, found->valueEnd};
}

std::string WithoutAttribute(std::string_view elementText, std::string_view name) {
  const std::optional<Attribute> found = FindAttribute(elementText, 0, name);
  if (!found) return std::string(elementText);
  // Taking the whitespace before the attribute and its closing quote leaves the rest well spaced:
  // <a x="1" y="2"/> without x is <a y="2"/>.
  size_t begin = found->begin;
  while (begin > 0 && IsSpace(elementText[begin - 1])) --begin;
  return std::string(elementText.substr(0, begin)) + std::string(elementText.substr(found->valueEnd + 1));
}

std::string WithoutIds(std::string_view text) {
  std::string out;
  // `at` is where the search stands and `copied` is the end of what has been dealt with; bytes
  // between them are appended only when an id is cut out, or at the end.
  size_t at = 0, copied = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = text.substr(at);
    // A '<' inside a comment, a CDATA section or a processing instruction is no tag, so these are
    // stepped over whole and kept as they are.
    if (rest.starts_with("<!--") || rest.starts_with("<![CDATA[") || rest.starts_with("<?")) {
      const std::string_view close = rest.starts_with("<!--") ? "-->" : rest[1] == '?' ? "?>" : "]]>";
      const size_t end = text.find(close, at);
      // With no closing mark the search stops, and the remainder is copied unchanged below.
      if (end == std::string_view::npos) break;
      at = end + close.size();
      continue;
    }
    if (rest.size() > 1 && rest[1] != '/' && rest[1] != '!' && !IdIsAReference(rest)) {
      ForEachAttribute(text, at, [&](const Attribute& attribute) {
        if (attribute.name != "id") return true;
        size_t begin = attribute.begin;
        while (begin > copied && IsSpace(text[begin - 1])) --begin;
        // Copies up to the whitespace before the id, then resumes after its closing quote. The
        // loop above is bounded by `copied` so that it never reaches back into bytes already
        // handled.
        out.append(text.substr(copied, begin - copied));
        copied = attribute.valueEnd + 1;
        return true;
      });
    }
    ++at;
  }
  out.append(text.substr(copied));
  return out;
}

std::array<std::string_view, 6> WithContentParts(std::string_view elementText, std::string_view content) {
  const size_t startEnd = TagEnd(elementText, 1);
  // With a single part returned, the other five views are empty, and joining them gives the
  // element back unchanged.
  if (startEnd == std::string_view::npos) return {elementText};
  if (elementText[startEnd - 1] == '/') {
    size_t nameEnd = 1;
    while (nameEnd < elementText.size() && !IsSpace(elementText[nameEnd]) && elementText[nameEnd] != '/' &&
           elementText[nameEnd] != '>')
      ++nameEnd;
    // Drops the blanks before the slash, so <x a="1" /> with the content 6 becomes <x a="1">6</x>.
    // This form fills all six parts, the name being repeated from the start tag.
    size_t headEnd = startEnd - 1;
    while (headEnd > nameEnd && IsSpace(elementText[headEnd - 1])) --headEnd;
    const std::string_view name = elementText.substr(1, nameEnd - 1);
    return {elementText.substr(0, headEnd), ">", content, "</", name, ">"};
  }
  const size_t endTag = elementText.rfind('<');
  if (endTag == std::string_view::npos || endTag <= startEnd) return {elementText};
  // Everything between the start tag and the last '<' is replaced, child elements included, which
  // is why this suits leaf elements only.
  return {elementText.substr(0, startEnd + 1), content, elementText.substr(endTag)};
}

std::string Concat(std::initializer_list<std::string_view> parts) {
  // The span is built explicitly so that the call picks the other overload rather than this one
  // again.
  return Concat(std::span<const std::string_view>(parts.begin(), parts.size()));
}

std::string Concat(std::span<const std::string_view> parts) {
  // The lengths are summed first so that the result is allocated once.
  size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (const std::string_view part : parts) out.append(part);
  return out;
}

std::string Layout::Empty(std::string_view name, std::string_view attributes) const {
  return Concat({"<", name, attributes.empty() ? "" : " ", attributes, spaceBeforeSlash ? " />" : "/>"});
}

Layout DetectLayout(std::string_view text) {
  Layout layout;
  // The first line break and the first "/>" decide for the whole text. Where there is none, the
  // defaults of Layout stand: "\n" and no space before the slash.
  const size_t newline = text.find('\n');
  if (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') layout.newline = "\r\n";
  const size_t slash = text.find("/>");
  layout.spaceBeforeSlash = slash != std::string_view::npos && slash > 0 && text[slash - 1] == ' ';
  return layout;
}

}  // namespace musicxml
