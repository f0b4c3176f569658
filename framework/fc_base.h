// __FCBase: the root of every class of the plug-in, giving each object a virtual destructor and a class name.
#pragma once

class __FCBase {
 public:
  __FCBase() = default;
  __FCBase(const __FCBase&) = default;
  __FCBase& operator=(const __FCBase&) = default;

  // Returns 0 in every class; nothing calls it.
  virtual int ReservedQuery();
  // The class name: one constant text per class, the same address on every call. A class without a name of
  // its own reports its nearest named base's text.
  virtual const char* ClassName() const;
  // Inline, so that deleting any object costs no call for its root part.
  virtual ~__FCBase() = default;
  // True when other reports the very same class-name text (compared by address); false for null.
  virtual bool IsSameClass(const __FCBase* other) const;
};
