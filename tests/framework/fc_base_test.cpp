// Tests of __FCBase: class names stored once, inherited names, IsSameClass by address, virtual destruction.
#include "framework/fc_base.h"

#include <gtest/gtest.h>

#include "framework/fc_string.h"

namespace {

// These are two named arrays because distinct objects have distinct addresses. Two equal string
// literals could be merged into one, and the lookalike case would then prove nothing.
constexpr char kNamedText[] = "Named";
constexpr char kLookalikeText[] = "Named";  // same characters, another address

class Named : public __FCBase {
 public:
  const char* ClassName() const override { return kNamedText; }
};

// Defines no name of its own, like FCNoteEndChanger under FCIteratorHandler.
class Unnamed : public Named {};

class Lookalike : public __FCBase {
 public:
  const char* ClassName() const override { return kLookalikeText; }
};

class Counted : public Named {
 public:
  // The counter is borrowed and must outlive the object, whose destructor writes to it.
  explicit Counted(int* destroyed) : destroyed_(destroyed) {}
  ~Counted() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

}  // namespace

// EXPECT_STREQ compares characters, while EXPECT_EQ on two char pointers compares addresses. The
// address checks matter because IsSameClass relies on them.
TEST(FCBase, ClassNamesAreOneTextPerClass) {
  const __FCBase a, b;
  const FCString s, t;
  EXPECT_STREQ(a.ClassName(), "__FCBase");
  EXPECT_STREQ(s.ClassName(), "FCString");
  EXPECT_EQ(a.ClassName(), b.ClassName());
  EXPECT_EQ(a.ClassName(), a.ClassName());
  EXPECT_EQ(s.ClassName(), t.ClassName());
}

TEST(FCBase, ClassWithoutANameReportsItsBasesText) {
  const Unnamed unnamed;
  const Named named;
  EXPECT_EQ(unnamed.ClassName(), named.ClassName());
}

// The class is judged by the address that ClassName returns, so a derived class without a name of
// its own counts as its base, in both directions. A null argument gives false.
TEST(FCBase, IsSameClassComparesNameAddresses) {
  const __FCBase base, otherBase;
  const FCString string;
  const Named named;
  const Unnamed unnamed;
  const Lookalike lookalike;
  const struct {
    const char* label;
    const __FCBase* self;
    const __FCBase* other;
    bool same;
  } rows[] = {
      {"two bases", &base, &otherBase, true},
      {"itself", &string, &string, true},
      {"base and string", &base, &string, false},
      {"string and base", &string, &base, false},
      {"class and its unnamed derived class", &named, &unnamed, true},
      {"unnamed derived class and its base", &unnamed, &named, true},
      {"equal texts at different addresses", &named, &lookalike, false},
      {"null", &base, nullptr, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.self->IsSameClass(row.other), row.same);
  }
}

TEST(FCBase, ReservedQueryIsZero) {
  __FCBase base;
  FCString string;
  EXPECT_EQ(base.ReservedQuery(), 0);
  EXPECT_EQ(string.ReservedQuery(), 0);
}

TEST(FCBase, DeletingThroughTheBaseRunsTheDerivedDestructor) {
  int destroyed = 0;
  // The static type is the base on purpose: only a virtual destructor lets the delete below reach
  // Counted and raise the counter to 1.
  __FCBase* object = new Counted(&destroyed);
  delete object;
  EXPECT_EQ(destroyed, 1);
}
