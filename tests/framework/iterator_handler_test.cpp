// Tests of FCIteratorHandler: the defaults of every operation, alone and as collections' walks meet them.
#include "framework/iterator_handler.h"

#include <gtest/gtest.h>

#include "framework/collection.h"

namespace {

// Supplies only Iterate, which has no default; everything else is the base's.
class DefaultHandler : public FCIteratorHandler {
 public:
  bool Iterate(__FCBase*) override { return true; }
};

// It defines no class name, so it reports the one of __FCBase, which sets it apart from the
// handlers in the IsSameClass test.
class Item : public __FCBase {};

TEST(FCIteratorHandler, DefaultsLetEveryCellThroughAndRefuseTheSecondPass) {
  DefaultHandler handler;
  Item item;
  EXPECT_TRUE(handler.saveAfterCell);
  EXPECT_STREQ(handler.ClassName(), "FCIteratorHandler");
  EXPECT_EQ(handler.ReservedQuery(), 0);
  EXPECT_FALSE(handler.IterateSecondPass(&item));
  // The defaults give the same answer for null as for an item, so they can be called without one.
  EXPECT_FALSE(handler.IterateSecondPass(nullptr));
  EXPECT_TRUE(handler.IterateIndex(&item, 0));
  EXPECT_TRUE(handler.IterateIndex(nullptr, -1));
  EXPECT_FALSE(handler.IsMatch(&item));
  EXPECT_EQ(handler.ReservedHandlerQuery(), 0);
  EXPECT_TRUE(handler.PrepareCell(&item));
  EXPECT_TRUE(handler.PrepareCell(nullptr));
  EXPECT_TRUE(handler.PrepareCellEntries());
  handler.EndCellEntries();
  handler.EndCell();
  // The flag is checked again because the calls above, the two End operations among them, must
  // leave it as it was.
  EXPECT_TRUE(handler.saveAfterCell);
}

TEST(FCIteratorHandler, DerivedHandlersShareTheBaseClassName) {
  DefaultHandler a;
  DefaultHandler b;
  EXPECT_EQ(a.ClassName(), b.ClassName());
  EXPECT_TRUE(a.IsSameClass(&b));
  Item item;
  EXPECT_FALSE(a.IsSameClass(&item));
}

TEST(FCIteratorHandler, DefaultsCountEveryItemByIndexAndMatchNone) {
  __FCCollection collection;
  // The collection owns these items and deletes them when the test ends.
  collection.Add(new Item);
  collection.Add(nullptr);
  collection.Add(new Item);
  collection.Add(new Item);
  DefaultHandler handler;
  // Four positions with one null give three calls, each counted because the default IterateIndex
  // answers true.
  EXPECT_EQ(collection.ForEachIndex(&handler), 3);
  EXPECT_EQ(collection.FindFirst(&handler), nullptr);
  EXPECT_EQ(collection.ForEach(&handler), 3);
}

}  // namespace
