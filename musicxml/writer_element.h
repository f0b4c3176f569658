// One element's text split into its start tag, its child elements (each with the bytes before it) and the
// rest, so that the writer can replace, remove and insert children and keep every other byte. Used by the
// writer's note edits and measure edits.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "musicxml/writer_text.h"

namespace musicxml {

class ElementText {
 public:
  struct Child {
    std::string name;
    std::string before;   // the bytes between the previous child (or the start tag) and this child
    std::string text;     // the child's own text; unused while `nested` holds it
    pugi::xml_node node;  // the original element, for parsing it; null for an inserted child
    std::vector<ElementText> nested;  // empty, or the child parsed for editing
  };

  ElementText() = default;
  // The element as `source` gives it (the original with its overlay edits).
  static ElementText Parse(const SourceText& source, pugi::xml_node element);
  // An element's well-formed text, indented by `indent` in its document.
  static ElementText FromText(std::string text, std::string indent);
  // A new element with these children; `inner` goes before each child, `beforeEnd` before the end tag.
  static std::string Make(std::string_view name, const std::vector<std::string>& children,
                          std::string_view inner, std::string_view beforeEnd);

  const std::string& name() const { return name_; }
  std::string Render() const;
  // True once anything was changed, in this element or a nested child.
  bool dirty() const;

  int size() const { return static_cast<int>(children_.size()); }
  const Child& child(int i) const { return children_[static_cast<size_t>(i)]; }
  // The child's current text.
  std::string ChildText(int i) const;
  // Index of the first child named `name` at or after `from`, or -1.
  int Find(std::string_view name, int from = 0) const;
  int Count(std::string_view name) const;

  void SetChildText(int i, std::string text);
  // A leaf child's content replaced.
  void SetContent(int i, std::string_view content);
  // The child and the whitespace before it on its line go.
  void Remove(int i);
  // A new child before index `at` (size() appends), preceded by separator().
  void Insert(int at, std::string name, std::string text);
  // The child parsed for editing; its edits show in Render.
  ElementText& Nested(int i);
  // The start tag's text.
  const std::string& head() const { return head_; }
  void SetHead(std::string head);

  // What goes before an inserted child: a line break and the children's indentation ("" when the element
  // is written on one line).
  const std::string& separator() const { return separator_; }
  void SetSeparator(std::string separator) { separator_ = std::move(separator); }
  // For a new child element of this one: what goes before each of its children and before its end tag, in
  // this element's own layout (children one step deeper; end tags where this element puts its own).
  std::string ChildInner() const;
  std::string ChildBeforeEnd() const;
  // What goes before this element's own end tag when it begins its line ("" otherwise): with separator(),
  // the layout of a new sibling that has children.
  std::string OwnBeforeEnd() const;

 private:
  std::string name_;
  std::string head_;  // "<note default-x=\"1\">"
  std::vector<Child> children_;
  std::string tail_;    // the bytes after the last child, with the end tag
  std::string indent_;  // the element's own indentation, IndentOf
  std::string separator_;
  bool dirty_ = false;
};

}  // namespace musicxml
