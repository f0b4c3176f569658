// An element's text as start tag, children and rest; see musicxml/writer_element.h.
#include "musicxml/writer_element.h"

#include <algorithm>
#include <array>

#include "musicxml/xml_ranges.h"

namespace musicxml {
namespace {

// A table of the bytes in `set`.
constexpr std::array<bool, 256> ByteSet(std::string_view set) {
  std::array<bool, 256> table{};
  for (const char c : set) table[static_cast<unsigned char>(c)] = true;
  return table;
}
// The bytes that end a tag's name, a NUL among them.
constexpr std::array<bool, 256> kNameEnds = ByteSet(std::string_view(" \t\r\n/>\0", 7));

// The name of the tag whose '<' begins `text`.
std::string_view TagName(std::string_view text) {
  if (text.empty()) return {};
  size_t end = 1;
  while (end < text.size() && !kNameEnds[static_cast<unsigned char>(text[end])]) ++end;
  return text.substr(1, end - 1);
}

// From the last line break of `bytes` (with its '\r') to the end, when that part is all spaces; "" else.
std::string_view TrailingLineIndent(std::string_view bytes) {
  size_t begin = bytes.size();
  while (begin > 0 && (bytes[begin - 1] == ' ' || bytes[begin - 1] == '\t')) --begin;
  if (begin == 0 || bytes[begin - 1] != '\n') return {};
  // Steps back over the '\n' and a '\r' before it, so a line break is returned whole, in the form
  // the file uses.
  --begin;
  if (begin > 0 && bytes[begin - 1] == '\r') --begin;
  return bytes.substr(begin);
}

// The indentation of a "\n    " style separator, without its line break.
std::string_view IndentPart(std::string_view separator) {
  const size_t newline = separator.rfind('\n');
  return newline == std::string_view::npos ? separator : separator.substr(newline + 1);
}

// `inner` relative to `outer` ("      " to "    " gives "  "); two spaces when they do not nest.
std::string_view Step(std::string_view inner, std::string_view outer) {
  if (inner.size() > outer.size() && inner.starts_with(outer)) return inner.substr(outer.size());
  return "  ";
}

}  // namespace

std::string_view KeptBytes::Add(std::span<const std::string_view> parts) {
  size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  if (size == 0) return {};
  // What is left of the last block is given up when the parts do not fit; filled blocks are never
  // reallocated, so views into them stay good. The first block has 1024 bytes, later ones 8192,
  // and a larger request gets a block of exactly its size.
  if (size > size_ - used_) {
    size_ = std::max(size, blocks_.empty() ? size_t{1024} : size_t{8192});
    blocks_.push_back(std::unique_ptr<char[]>(new char[size_]));  // uninitialised: filled below
    used_ = 0;
  }
  char* const begin = blocks_.back().get() + used_;
  char* at = begin;
  for (const std::string_view part : parts) at = std::copy(part.begin(), part.end(), at);
  used_ += size;
  return {begin, size};
}

ElementText ElementText::Parse(const SourceText& source, pugi::xml_node element,
                               std::shared_ptr<KeptBytes> kept) {
  return Parse(source, element, ElementRange(source.text(), element), std::move(kept));
}

ElementText ElementText::Parse(const SourceText& source, pugi::xml_node element, ByteRange range,
                               std::shared_ptr<KeptBytes> kept) {
  const std::string_view indent = IndentOf(source.text(), element);
  if (!source.Overlays(range))
    return FromView(source.text().substr(range.begin, range.end - range.begin), indent, std::move(kept));
  // The slice needs an owner that the model shares, since its views must hold after this call.
  // Without overlay edits the model looks straight into the source and copies nothing.
  if (!kept) kept = std::make_shared<KeptBytes>();
  const std::string_view text = kept->Add(source.Slice(range));
  return FromView(text, indent, std::move(kept));
}

// Scans the text once, counting depth, and cuts it so that the head, each child's `before` and
// `text`, and the tail, joined in order, give the input byte for byte. Text and comments between
// children thus end up in a `before` or in the tail.
ElementText ElementText::FromView(std::string_view text, std::string_view indent,
                                  std::shared_ptr<KeptBytes> kept) {
  ElementText out;
  out.indent_ = indent;
  out.kept_ = std::move(kept);
  const size_t startEnd = TagEnd(text, 1);
  out.name_ = TagName(text);
  // A self-closing element is cut before its "/>", which Insert looks for when the first child
  // comes. If the start tag has no end, the whole text becomes the head and nothing is lost.
  if (startEnd == std::string_view::npos || text[startEnd - 1] == '/') {
    out.head_ = text.substr(0, startEnd == std::string_view::npos ? text.size() : startEnd - 1);
    out.tail_ = startEnd == std::string_view::npos ? "" : "/>";
    return out;
  }
  out.head_ = text.substr(0, startEnd + 1);
  out.children_.reserve(8);  // what most notes have
  size_t at = startEnd + 1, previousEnd = at, childBegin = 0;
  int depth = 0;  // below the element's own level
  while (true) {
    const size_t lt = text.find('<', at);
    if (lt == std::string_view::npos) break;
    const char kind = lt + 1 < text.size() ? text[lt + 1] : '\0';
    size_t next;
    bool childEnds = false;
    if (kind == '/') {
      if (depth == 0) break;          // the element's own end tag
      next = text.find('>', lt + 2);  // an end tag has no attributes, so no quoted '>'
      childEnds = --depth == 0;
    } else if (kind == '!') {  // a comment, CDATA or a declaration
      // Skipped whole, so that tags written inside a comment or CDATA are not taken for children.
      // `next` is left on the last byte of the closing mark, as in the other branches.
      const std::string_view rest = text.substr(lt);
      const std::string_view close = rest.starts_with("<!--") ? "-->" : rest.starts_with("<![") ? "]]>" : ">";
      next = text.find(close, lt + 2);
      if (next != std::string_view::npos) next += close.size() - 1;
    } else if (kind == '?') {
      next = text.find("?>", lt + 2);
      if (next != std::string_view::npos) next += 1;
    } else {
      next = TagEnd(text, lt + 1);
      if (depth == 0) childBegin = lt;
      if (next != std::string_view::npos && text[next - 1] == '/') {
        childEnds = depth == 0;
      } else {
        ++depth;
      }
    }
    // Unfinished markup ends the scan, and everything from the last complete child on goes into
    // the tail unchanged.
    if (next == std::string_view::npos) break;
    at = next + 1;
    if (childEnds) {
      Child& child = out.children_.emplace_back();
      child.text = text.substr(childBegin, at - childBegin);
      child.name = TagName(child.text);
      child.before = text.substr(previousEnd, childBegin - previousEnd);
      if (out.separator_.empty()) out.separator_ = TrailingLineIndent(child.before);
      previousEnd = at;
    }
  }
  out.tail_ = text.substr(previousEnd);
  return out;
}

std::string_view ElementText::Keep(std::span<const std::string_view> parts) const {
  if (!kept_) kept_ = std::make_shared<KeptBytes>();
  return kept_->Add(parts);
}

std::string ElementText::Make(std::string_view name, const std::vector<std::string>& children,
                              std::string_view inner, std::string_view beforeEnd) {
  std::string out = Concat({"<", name, ">"});
  for (const std::string& child : children) out.append(inner).append(child);
  return out.append(Concat({beforeEnd, "</", name, ">"}));
}

size_t ElementText::RenderedSize() const {
  size_t size = head_.size() + tail_.size();
  for (const Child& c : children_)
    size += c.before.size() + (c.nested.empty() ? c.text.size() : c.nested.front().RenderedSize());
  return size;
}

void ElementText::AppendTo(std::string& out) const {
  out.append(head_);
  for (const Child& c : children_) {
    out.append(c.before);
    if (c.nested.empty()) {
      out.append(c.text);
    } else {
      c.nested.front().AppendTo(out);
    }
  }
  out.append(tail_);
}

std::string ElementText::Render() const {
  std::string out;
  out.reserve(RenderedSize());
  AppendTo(out);
  return out;
}

bool ElementText::dirty() const {
  // Calling Nested alone does not make an element dirty. The nested model's flag is asked because
  // edits made through the returned reference never touch this element's own flag.
  if (dirty_) return true;
  for (const Child& child : children_) {
    if (!child.nested.empty() && child.nested.front().dirty()) return true;
  }
  return false;
}

std::string_view ElementText::ChildText(int i) const {
  // A nested child is rendered afresh at each call and the result stays in the kept bytes, so a
  // loop does better to take the view once.
  const Child& c = child(i);
  return c.nested.empty() ? c.text : Keep(c.nested.front().Render());
}

int ElementText::Find(std::string_view name, int from) const {
  for (int i = from; i < size(); ++i) {
    if (child(i).name == name) return i;
  }
  return -1;
}

int ElementText::Count(std::string_view name) const {
  int count = 0;
  for (const Child& c : children_) count += c.name == name ? 1 : 0;
  return count;
}

void ElementText::SetChildText(int i, std::string_view text) {
  Child& c = children_[static_cast<size_t>(i)];
  // Whatever was edited in the nested model is dropped with it; left in place, it would hide the
  // new text from Render.
  c.nested.clear();
  c.text = Keep(text);
  dirty_ = true;
}

void ElementText::SetContent(int i, std::string_view content) {
  Child& c = children_[static_cast<size_t>(i)];
  // Reads the child before the nested model is cleared, so that the text whose content is replaced
  // has the edits made there.
  c.text = Keep(WithContentParts(ChildText(i), content));
  c.nested.clear();
  dirty_ = true;
}

void ElementText::Remove(int i) {
  std::string_view before = children_[static_cast<size_t>(i)].before;
  const std::string_view indent = TrailingLineIndent(before);
  if (!indent.empty()) {
    before.remove_suffix(indent.size());
  } else {
    while (!before.empty() && (before.back() == ' ' || before.back() == '\t')) before.remove_suffix(1);
  }
  children_.erase(children_.begin() + i);
  // Whatever else stood before the child (a comment) stays.
  std::string_view& next = i < size() ? children_[static_cast<size_t>(i)].before : tail_;
  // If a comment and then a line break stood before the child, the break and its indentation are
  // already cut off, and the comment is put in front of what precedes the next child or the end
  // tag.
  if (!before.empty()) next = Keep(Concat({before, next}));
  dirty_ = true;
}

void ElementText::Insert(int at, std::string_view name, std::string_view text) {
  // First child of a self-closing element: blanks before the "/>" are dropped and a real end tag
  // is made, so that there is a place between the two tags for the child.
  if (tail_ == "/>") {
    std::string_view head = head_;
    while (!head.empty() && (head.back() == ' ' || head.back() == '\t')) head.remove_suffix(1);
    head_ = Keep(Concat({head, ">"}));
    tail_ = Keep(Concat({"</", name_, ">"}));
  }
  Child c;
  c.before = separator_;
  c.text = Keep(text);
  // The name must not point into the caller's string, so it is a view of the kept text or, when
  // that text begins with another tag, a kept copy.
  c.name = TagName(c.text) == name ? TagName(c.text) : Keep(name);
  // Shifts the later children, so references got earlier from child or Nested may no longer hold.
  children_.insert(children_.begin() + at, std::move(c));
  dirty_ = true;
}

ElementText& ElementText::Nested(int i) {
  Child& c = children_[static_cast<size_t>(i)];
  // Only the first call parses, so later calls find the earlier edits. The indentation passed on
  // is empty when the child does not begin its line.
  if (c.nested.empty()) c.nested.push_back(FromView(c.text, IndentPart(TrailingLineIndent(c.before)), kept_));
  return c.nested.front();
}

std::string ElementText::ChildInner() const {
  if (separator_.empty()) return {};
  // With children at six spaces in an element at four, the step is two and the result is a line
  // break and eight spaces.
  return Concat({separator_, Step(IndentPart(separator_), indent_)});
}

std::string_view ElementText::OwnBeforeEnd() const {
  // The last '<' is the end tag even when a comment stands before it; the "/>" of a self-closing
  // element has none and gives "".
  const size_t endTag = tail_.rfind('<');
  return endTag == std::string_view::npos ? std::string_view() : TrailingLineIndent(tail_.substr(0, endTag));
}

std::string ElementText::ChildBeforeEnd() const {
  if (separator_.empty()) return {};
  // Take an element at four spaces with children and its end tag at six: the extra two are added
  // to the separator, giving a line break and eight spaces. With the end tag at four, the
  // separator itself is returned.
  const std::string_view own = IndentPart(OwnBeforeEnd());
  // The file's end tags sit under their start tags, or (as some programs write them) one step deeper.
  if (own.size() > indent_.size() && own.starts_with(indent_))
    return Concat({separator_, own.substr(indent_.size())});
  return std::string(separator_);
}

}  // namespace musicxml
