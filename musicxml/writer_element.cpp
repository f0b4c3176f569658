// An element's text as start tag, children and rest; see musicxml/writer_element.h.
#include "musicxml/writer_element.h"

#include "musicxml/xml_ranges.h"

namespace musicxml {
namespace {

// From the last line break of `bytes` (with its '\r') to the end, when that part is all spaces; "" else.
std::string TrailingLineIndent(std::string_view bytes) {
  size_t begin = bytes.size();
  while (begin > 0 && (bytes[begin - 1] == ' ' || bytes[begin - 1] == '\t')) --begin;
  if (begin == 0 || bytes[begin - 1] != '\n') return {};
  --begin;
  if (begin > 0 && bytes[begin - 1] == '\r') --begin;
  return std::string(bytes.substr(begin));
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

ElementText ElementText::Parse(const SourceText& source, pugi::xml_node element) {
  const std::string_view text = source.text();
  const ByteRange range = ElementRange(text, element);
  const ByteRange content = ContentRange(text, element);
  ElementText out;
  out.name_ = element.name();
  out.indent_ = std::string(IndentOf(text, element));
  out.head_ = source.Slice(range.begin, content.begin);
  size_t at = content.begin;
  if (content.begin == content.end && text.substr(content.begin, 2) == "/>") {
    out.tail_ = "/>";
    return out;
  }
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const ByteRange childRange = ElementRange(text, child);
    Child parsed;
    parsed.name = child.name();
    parsed.before = source.Slice(at, childRange.begin);
    parsed.text = source.Slice(childRange);
    parsed.node = child;
    if (out.separator_.empty()) out.separator_ = TrailingLineIndent(parsed.before);
    out.children_.push_back(std::move(parsed));
    at = childRange.end;
  }
  out.tail_ = source.Slice(at, range.end);
  return out;
}

std::string ElementText::Make(std::string_view name, const std::vector<std::string>& children,
                              std::string_view inner, std::string_view beforeEnd) {
  std::string out = Concat({"<", name, ">"});
  for (const std::string& child : children) out.append(inner).append(child);
  return out.append(Concat({beforeEnd, "</", name, ">"}));
}

std::string ElementText::Render() const {
  std::string out = head_;
  for (int i = 0; i < size(); ++i) out += children_[static_cast<size_t>(i)].before + ChildText(i);
  return out + tail_;
}

bool ElementText::dirty() const {
  if (dirty_) return true;
  for (const Child& child : children_) {
    if (!child.nested.empty() && child.nested.front().dirty()) return true;
  }
  return false;
}

std::string ElementText::ChildText(int i) const {
  const Child& c = child(i);
  return c.nested.empty() ? c.text : c.nested.front().Render();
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

void ElementText::SetChildText(int i, std::string text) {
  Child& c = children_[static_cast<size_t>(i)];
  c.nested.clear();
  c.text = std::move(text);
  dirty_ = true;
}

void ElementText::SetContent(int i, std::string_view content) {
  SetChildText(i, WithContent(ChildText(i), content));
}

void ElementText::Remove(int i) {
  std::string before = std::move(children_[static_cast<size_t>(i)].before);
  const std::string indent = TrailingLineIndent(before);
  if (!indent.empty()) {
    before.resize(before.size() - indent.size());
  } else {
    while (!before.empty() && (before.back() == ' ' || before.back() == '\t')) before.pop_back();
  }
  children_.erase(children_.begin() + i);
  // Whatever else stood before the child (a comment) stays.
  if (i < size()) {
    children_[static_cast<size_t>(i)].before.insert(0, before);
  } else {
    tail_.insert(0, before);
  }
  dirty_ = true;
}

void ElementText::Insert(int at, std::string name, std::string text) {
  if (tail_ == "/>") {
    while (!head_.empty() && (head_.back() == ' ' || head_.back() == '\t')) head_.pop_back();
    head_ += ">";
    tail_ = Concat({"</", name_, ">"});
  }
  Child c;
  c.name = std::move(name);
  c.before = separator_;
  c.text = std::move(text);
  children_.insert(children_.begin() + at, std::move(c));
  dirty_ = true;
}

ElementText& ElementText::Nested(int i, const SourceText& source) {
  Child& c = children_[static_cast<size_t>(i)];
  if (c.nested.empty()) c.nested.push_back(Parse(source, c.node));
  return c.nested.front();
}

void ElementText::SetHead(std::string head) {
  head_ = std::move(head);
  dirty_ = true;
}

std::string ElementText::ChildInner() const {
  if (separator_.empty()) return {};
  return separator_ + std::string(Step(IndentPart(separator_), indent_));
}

std::string ElementText::OwnBeforeEnd() const {
  const size_t endTag = tail_.rfind('<');
  return endTag == std::string::npos ? std::string()
                                     : TrailingLineIndent(std::string_view(tail_).substr(0, endTag));
}

std::string ElementText::ChildBeforeEnd() const {
  if (separator_.empty()) return {};
  const std::string endIndent = OwnBeforeEnd();
  const std::string_view own = IndentPart(endIndent);
  // The file's end tags sit under their start tags, or (as some programs write them) one step deeper.
  if (own.size() > indent_.size() && own.starts_with(indent_))
    return separator_ + std::string(own.substr(indent_.size()));
  return separator_;
}

}  // namespace musicxml
