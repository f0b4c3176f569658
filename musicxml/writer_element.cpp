// An element's text as start tag, children and rest; see musicxml/writer_element.h.
#include "musicxml/writer_element.h"

#include <cstring>

#include "musicxml/xml_ranges.h"

namespace musicxml {
namespace {

// Index of the '>' that ends the tag whose name begins at `at`, skipping quoted values; npos when none.
size_t TagEnd(std::string_view text, size_t at) {
  while (at < text.size()) {
    const char c = text[at];
    if (c == '>') return at;
    if (c == '"' || c == '\'') {
      const size_t close = text.find(c, at + 1);
      if (close == std::string_view::npos) return close;
      at = close + 1;
    } else {
      ++at;
    }
  }
  return std::string_view::npos;
}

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
  return FromText(source.Slice(ElementRange(source.text(), element)),
                  std::string(IndentOf(source.text(), element)));
}

ElementText ElementText::FromText(std::string text, std::string indent) {
  ElementText out;
  out.indent_ = std::move(indent);
  const size_t startEnd = TagEnd(text, 1);
  size_t nameEnd = 1;
  while (nameEnd < text.size() && std::strchr(" \t\r\n/>", text[nameEnd]) == nullptr) ++nameEnd;
  out.name_ = text.substr(1, nameEnd - 1);
  if (startEnd == std::string::npos || text[startEnd - 1] == '/') {
    out.head_ = text.substr(0, startEnd == std::string::npos ? text.size() : startEnd - 1);
    out.tail_ = startEnd == std::string::npos ? "" : "/>";
    return out;
  }
  out.head_ = text.substr(0, startEnd + 1);
  size_t at = startEnd + 1, previousEnd = at, childBegin = 0;
  int depth = 0;  // below the element's own level
  while (true) {
    const size_t lt = text.find('<', at);
    if (lt == std::string::npos) break;
    const std::string_view rest = std::string_view(text).substr(lt);
    size_t next;
    bool childEnds = false;
    if (rest.starts_with("</")) {
      if (depth == 0) break;  // the element's own end tag
      next = TagEnd(text, lt + 2);
      childEnds = --depth == 0;
    } else if (rest.starts_with("<!--") || rest.starts_with("<![CDATA[") || rest.starts_with("<?") ||
               rest.starts_with("<!")) {
      const char* close = rest.starts_with("<!--")  ? "-->"
                          : rest.starts_with("<![") ? "]]>"
                          : rest[1] == '?'          ? "?>"
                                                    : ">";
      next = text.find(close, lt + 2);
      if (next != std::string::npos) next += std::strlen(close) - 1;
    } else {
      next = TagEnd(text, lt + 1);
      if (depth == 0) childBegin = lt;
      if (next != std::string::npos && text[next - 1] == '/') {
        childEnds = depth == 0;
      } else {
        ++depth;
      }
    }
    if (next == std::string::npos) break;
    at = next + 1;
    if (childEnds) {
      Child child;
      const std::string childText = text.substr(childBegin, at - childBegin);
      size_t childNameEnd = 1;
      while (childNameEnd < childText.size() && std::strchr(" \t\r\n/>", childText[childNameEnd]) == nullptr)
        ++childNameEnd;
      child.name = childText.substr(1, childNameEnd - 1);
      child.before = text.substr(previousEnd, childBegin - previousEnd);
      child.text = childText;
      if (out.separator_.empty()) out.separator_ = TrailingLineIndent(child.before);
      out.children_.push_back(std::move(child));
      previousEnd = at;
    }
  }
  out.tail_ = text.substr(previousEnd);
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

ElementText& ElementText::Nested(int i) {
  Child& c = children_[static_cast<size_t>(i)];
  if (c.nested.empty())
    c.nested.push_back(FromText(c.text, std::string(IndentPart(TrailingLineIndent(c.before)))));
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
