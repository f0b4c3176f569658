// One element's text split into its start tag, its child elements (each with the bytes before it) and the
// rest, so that the writer can replace, remove and insert children and keep every other byte. Used by the
// writer's note edits and measure edits.
#pragma once

#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "musicxml/writer_text.h"
#include "musicxml/xml_ranges.h"

namespace musicxml {

// Bytes that views may point into: copied into blocks that never move, freed all at once.
class KeptBytes {
 public:
  std::string_view Add(std::string_view bytes) { return Add(std::span<const std::string_view>(&bytes, 1)); }
  // The parts one after the other.
  std::string_view Add(std::span<const std::string_view> parts);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = 0;  // of the last block
  size_t size_ = 0;  // of the last block
};

// Every piece of an ElementText is a view: of the source text, which must outlive the model, or of bytes
// the model keeps. Edits add kept bytes and never move them; copies and nested children share them, and so
// may the models of one measure (Parse's `kept`).
class ElementText {
 public:
  struct Child {
    std::string_view name;
    std::string_view before;  // the bytes between the previous child (or the start tag) and this child
    std::string_view text;    // the child's own text; unused while `nested` holds it
    std::vector<ElementText> nested;  // empty, or the child parsed for editing
  };

  ElementText() = default;
  // The element as `source` gives it (the original with its overlay edits); its edits are kept in `kept`
  // (made on first need when null).
  static ElementText Parse(const SourceText& source, pugi::xml_node element,
                           std::shared_ptr<KeptBytes> kept = nullptr);
  // The same, with the element's ElementRange known.
  static ElementText Parse(const SourceText& source, pugi::xml_node element, ByteRange range,
                           std::shared_ptr<KeptBytes> kept);
  // A new element with these children; `inner` goes before each child, `beforeEnd` before the end tag.
  static std::string Make(std::string_view name, const std::vector<std::string>& children,
                          std::string_view inner, std::string_view beforeEnd);

  std::string_view name() const { return name_; }
  std::string Render() const;
  // True once anything was changed, in this element or a nested child.
  bool dirty() const;

  int size() const { return static_cast<int>(children_.size()); }
  const Child& child(int i) const { return children_[static_cast<size_t>(i)]; }
  // The child's current text; valid while this model lives.
  std::string_view ChildText(int i) const;
  // Index of the first child named `name` at or after `from`, or -1.
  int Find(std::string_view name, int from = 0) const;
  int Count(std::string_view name) const;

  void SetChildText(int i, std::string_view text);
  // A leaf child's content replaced.
  void SetContent(int i, std::string_view content);
  // The child and the whitespace before it on its line go.
  void Remove(int i);
  // A new child before index `at` (size() appends), preceded by separator().
  void Insert(int at, std::string_view name, std::string_view text);
  // The child parsed for editing; its edits show in Render.
  ElementText& Nested(int i);

  // What goes before an inserted child: a line break and the children's indentation ("" when the element
  // is written on one line).
  std::string_view separator() const { return separator_; }
  void SetSeparator(std::string_view separator) { separator_ = Keep(separator); }
  // For a new child element of this one: what goes before each of its children and before its end tag, in
  // this element's own layout (children one step deeper; end tags where this element puts its own).
  std::string ChildInner() const;
  std::string ChildBeforeEnd() const;
  // What goes before this element's own end tag when it begins its line ("" otherwise): with separator(),
  // the layout of a new sibling that has children.
  std::string_view OwnBeforeEnd() const;

 private:
  static ElementText FromView(std::string_view text, std::string_view indent,
                              std::shared_ptr<KeptBytes> kept);
  std::string_view Keep(std::string_view text) const {
    return Keep(std::span<const std::string_view>(&text, 1));
  }
  std::string_view Keep(std::span<const std::string_view> parts) const;
  size_t RenderedSize() const;
  void AppendTo(std::string& out) const;

  std::string_view name_;
  std::string_view head_;  // "<note default-x=\"1\">"
  std::vector<Child> children_;
  std::string_view tail_;    // the bytes after the last child, with the end tag
  std::string_view indent_;  // the element's own indentation, IndentOf
  std::string_view separator_;
  bool dirty_ = false;
  mutable std::shared_ptr<KeptBytes> kept_;  // what the views above may point into; made on first need
};

// An element's model, parsed from the source on first use: a measure writer looks at many notes and edits
// few. Does not own the source.
class LazyElement {
 public:
  LazyElement() = default;
  // `source` and `kept` (shared with the model, as Parse takes it) outlive the element.
  LazyElement(const SourceText& source, pugi::xml_node element, const std::shared_ptr<KeptBytes>& kept)
      : source_(&source), element_(element), kept_(&kept) {}

  ElementText& get() {
    if (!model_)
      model_ = std::make_unique<ElementText>(ElementText::Parse(*source_, element_, range(), *kept_));
    return *model_;
  }
  bool parsed() const { return model_ != nullptr; }
  // The element's ElementRange in the source, found once.
  ByteRange range() {
    if (!range_) range_ = ElementRange(source_->text(), element_);
    return *range_;
  }

 private:
  const SourceText* source_ = nullptr;
  pugi::xml_node element_;
  const std::shared_ptr<KeptBytes>* kept_ = nullptr;
  std::optional<ByteRange> range_;
  std::unique_ptr<ElementText> model_;
};

}  // namespace musicxml
