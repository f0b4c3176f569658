// Tests of __FCCollection: growth, ownership of items, and the three walks driven by a handler.
#include "framework/collection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "framework/iterator_handler.h"

namespace {

// Counts its own destruction in a shared tally, keyed by a label, so that double deletes show.
class Probe : public __FCBase {
 public:
  // The tally is borrowed, not owned: it must outlive each probe that points to it, because the
  // destructor still writes there.
  Probe(int label, std::map<int, int>* deletions) : label(label), deletions_(deletions) {}
  // Runs when a collection deletes its item through a __FCBase pointer. A first deletion makes the
  // label's entry 1 and a second would make it 2, so labels must differ within a test for the
  // counts to mean anything.
  ~Probe() override { ++(*deletions_)[label]; }
  const int label;

 private:
  std::map<int, int>* deletions_;
};

// Answers each operation through a function given by the test and records every call it gets.
class ScriptedHandler : public FCIteratorHandler {
 public:
  bool Iterate(__FCBase* object) override {
    // Recorded before the answer is asked for, so an object the handler refuses still appears in
    // the list. The other two operations do the same.
    visited.push_back(object);
    return iterate ? iterate(object) : true;
  }
  bool IterateIndex(__FCBase* object, int32_t index) override {
    indexed.emplace_back(object, index);
    return iterateIndex ? iterateIndex(object, index) : true;
  }
  bool IsMatch(__FCBase* object) override {
    asked.push_back(object);
    // With no function set, a search matches nothing and so asks about each item, while the two
    // walks above default to true and run to their end.
    return isMatch ? isMatch(object) : false;
  }

  std::function<bool(__FCBase*)> iterate;
  std::function<bool(__FCBase*, int32_t)> iterateIndex;
  std::function<bool(__FCBase*)> isMatch;
  std::vector<__FCBase*> visited;
  std::vector<std::pair<__FCBase*, int32_t>> indexed;
  std::vector<__FCBase*> asked;
};

// A collection whose array is its own while the capacity is at most N, as a note entry's and a cell's are.
template <int32_t N>
class WithOwnPositions : public __FCCollection {
 public:
  // Hands the base the address and length of the array inside the object. The base is constructed
  // before this member, so it receives bare storage with no items in it yet.
  WithOwnPositions() : __FCCollection(positions_, N) {}

 private:
  __FCBase* positions_[N];
};

class FCCollectionTest : public testing::Test {
 protected:
  // Adds probes labelled first, first + 1, ... and returns them in order.
  std::vector<Probe*> AddProbes(__FCCollection& collection, int n, int first = 0) {
    std::vector<Probe*> added;
    for (int i = 0; i < n; ++i) {
      // The collection takes ownership on Add. The returned pointers are borrowed, and once the
      // collection has deleted a probe its pointer must not be followed.
      added.push_back(new Probe(first + i, &deletions));
      collection.Add(added.back());
    }
    return added;
  }

  // Lives in the fixture, so it is still there when a collection local to a test body is destroyed
  // and its probes report their deletion.
  std::map<int, int> deletions;
};

TEST_F(FCCollectionTest, NewCollectionIsEmptyAndAllocatesNothing) {
  __FCCollection collection;
  EXPECT_EQ(collection.GetCount(), 0);
  EXPECT_EQ(collection.GetCapacity(), 0);
  EXPECT_EQ(collection.GetItemAt(0), nullptr);
  EXPECT_STREQ(collection.ClassName(), "__FCCollection");
}

TEST_F(FCCollectionTest, GrowsByTheStepChosenFromTheCount) {
  struct Row {
    int itemAdded;
    int32_t before;
    int32_t after;
  };
  // The step is 10 up to a count of 100, 50 up to 1000, 100 up to 10000 and 1000 beyond; the new
  // capacity is the next multiple of it with room for the item. Item 111 arrives at count 110, so
  // the step is 50 and 110 becomes 150. Item 101 arrives at count 100, still step 10, and gives
  // 110. The rows sit on both sides of each change of step.
  const Row rows[] = {{.itemAdded = 1, .before = 0, .after = 10},
                      {.itemAdded = 11, .before = 10, .after = 20},
                      {.itemAdded = 101, .before = 100, .after = 110},
                      {.itemAdded = 111, .before = 110, .after = 150},
                      {.itemAdded = 151, .before = 150, .after = 200},
                      {.itemAdded = 1001, .before = 1000, .after = 1050},
                      {.itemAdded = 1051, .before = 1050, .after = 1100},
                      {.itemAdded = 1101, .before = 1100, .after = 1200},
                      {.itemAdded = 10001, .before = 10000, .after = 10100},
                      {.itemAdded = 10101, .before = 10100, .after = 11000},
                      {.itemAdded = 11001, .before = 11000, .after = 12000}};
  // Positions of the collection's own change where the array lives, never its capacities.
  __FCCollection plain;
  // Positions of its own do not count as capacity beforehand: these two must also start at 0 and
  // go to 10 with the first item, or the first row fails.
  WithOwnPositions<10> ownTen;
  WithOwnPositions<100> ownHundred;
  const std::pair<const char*, __FCCollection*> collections[] = {
      {"no own positions", &plain}, {"10 own positions", &ownTen}, {"100 own positions", &ownHundred}};
  for (const auto& [name, collection] : collections) {
    SCOPED_TRACE(name);
    std::map<int, std::pair<int32_t, int32_t>> growth;  // item added -> capacity before and after
    for (int item = 1; item <= 11001; ++item) {
      const int32_t before = collection->GetCapacity();
      // Must be read before Add, which changes the count and perhaps the capacity.
      const bool full = collection->GetCount() == before;
      // A null takes a position and counts like an item, so growth can be tested without
      // allocating 11001 probes.
      collection->Add(nullptr);
      if (collection->GetCapacity() != before) {
        ASSERT_TRUE(full) << "grew at item " << item << " with room left";
        growth[item] = {before, collection->GetCapacity()};
      }
    }
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << "item " << row.itemAdded);
      // Checked first because the map's operator[] below would insert a pair of zeros for an item
      // that caused no growth.
      ASSERT_TRUE(growth.count(row.itemAdded));
      EXPECT_EQ(growth[row.itemAdded].first, row.before);
      EXPECT_EQ(growth[row.itemAdded].second, row.after);
    }
    EXPECT_EQ(collection->GetCount(), 11001);
  }
}

// Items added while the array is the collection's own keep their places when it outgrows them, and each is
// deleted once; a first growth beyond them (EnsureRoom(10) at count 0 wants 20) goes straight to the heap.
TEST_F(FCCollectionTest, ItemsKeepTheirPlacesWhenTheArrayOutgrowsTheCollectionsOwnPositions) {
  std::vector<Probe*> probes;
  {
    // The inner scope destroys both collections before the deletions are counted.
    WithOwnPositions<10> collection;
    probes = AddProbes(collection, 25);
    // Capacity goes 10, 20, 30: item 11 forces the move out of the ten own positions and item 21 a
    // second move.
    EXPECT_EQ(collection.GetCapacity(), 30);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(collection.GetItemAt(i), probes[i]) << i;
    collection.ClearAll();
    EXPECT_EQ(collection.GetCapacity(), 30);
    AddProbes(collection, 2, 100);

    WithOwnPositions<10> large;
    large.EnsureRoom(10);
    EXPECT_EQ(large.GetCapacity(), 20);
    // Twelve items pass the ten own positions, so storage still limited to those would show up
    // here.
    AddProbes(large, 12, 200);
    EXPECT_EQ(large.GetCapacity(), 20);
  }
  // The labels start at 0, 100 and 200 and do not overlap. 39 entries, each with a count of 1,
  // therefore mean that no probe was leaked and none was deleted twice.
  EXPECT_EQ(deletions.size(), 25u + 2u + 12u);
  for (const auto& [label, times] : deletions) EXPECT_EQ(times, 1) << label;
}

TEST_F(FCCollectionTest, EnsureRoomGrowsToTheMultipleOfTheStepAboveCountPlusK) {
  __FCCollection collection;
  collection.EnsureRoom(20);
  EXPECT_EQ(collection.GetCapacity(), 30);  // strictly above 0 + 20
  collection.EnsureRoom(30);
  EXPECT_EQ(collection.GetCapacity(), 30);  // room enough: unchanged
  collection.EnsureRoom(0);
  EXPECT_EQ(collection.GetCapacity(), 30);
  EXPECT_EQ(collection.GetCount(), 0);
}

TEST_F(FCCollectionTest, EnsureRoomChoosesTheStepByTheCountNotTheCapacity) {
  __FCCollection collection;
  for (int i = 0; i < 200; ++i) collection.Add(nullptr);
  ASSERT_EQ(collection.GetCapacity(), 200);
  collection.ClearAll();
  // The count is 0 but the capacity is still 200. A step taken from the capacity would be 50 and
  // give 300.
  collection.EnsureRoom(250);
  EXPECT_EQ(collection.GetCapacity(), 260);  // count 0: step 10
  for (int i = 0; i < 101; ++i) collection.Add(nullptr);
  // Needs 101 + 1000 = 1101 positions. A step taken from that need would be 100 and give 1200, not
  // 1150.
  collection.EnsureRoom(1000);
  EXPECT_EQ(collection.GetCapacity(), 1150);  // count 101: step 50
}

TEST_F(FCCollectionTest, EnsureRoomBeyondThe32BitRangeThrowsAndKeepsTheItems) {
  __FCCollection collection;
  const std::vector<Probe*> probes = AddProbes(collection, 3);
  // The first needs more than 2^31 - 1 positions; the second fits but its rounded capacity does not.
  for (int32_t k : {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max() - 10}) {
    // With 3 items, the first k needs 2147483650 positions, past the limit of 2147483647. The
    // second needs 2147483640, which fits, but the next multiple of 10 above it is 2147483650
    // again. Both the sum and the rounding have to be checked before anything is changed.
    SCOPED_TRACE(k);
    EXPECT_THROW(collection.EnsureRoom(k), std::bad_alloc);
    EXPECT_EQ(collection.GetCount(), 3);
    EXPECT_EQ(collection.GetCapacity(), 10);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(collection.GetItemAt(i), probes[i]);
  }
  EXPECT_TRUE(deletions.empty());
}

TEST_F(FCCollectionTest, ClearAllKeepsTheCapacityForRefilling) {
  __FCCollection collection;
  AddProbes(collection, 15);
  EXPECT_EQ(collection.GetCapacity(), 20);
  collection.ClearAll();
  EXPECT_EQ(collection.GetCount(), 0);
  EXPECT_EQ(collection.GetCapacity(), 20);
  EXPECT_EQ(collection.GetItemAt(0), nullptr);
  AddProbes(collection, 20, 100);
  EXPECT_EQ(collection.GetCapacity(), 20);
  // Item 21 is the first that no longer fits the 20 positions kept from before the clearing.
  AddProbes(collection, 1, 200);
  EXPECT_EQ(collection.GetCapacity(), 30);
  EXPECT_EQ(collection.GetCount(), 21);
}

TEST_F(FCCollectionTest, ClearAllAndDestructionDeleteEachItemOnceThroughItsVirtualDestructor) {
  {
    __FCCollection collection;
    AddProbes(collection, 3);
    // The null must pass through ClearAll without a deletion; the tally below has no entry for it.
    collection.Add(nullptr);
    collection.ClearAll();
    EXPECT_EQ(deletions, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}}));
    AddProbes(collection, 2, 10);
    collection.ClearAll();
    // Clearing again at count 0 must not reach the pointers of items already deleted.
    collection.ClearAll();
    // Left in place on purpose for the destructor, which runs at the end of this scope.
    AddProbes(collection, 2, 20);
  }
  EXPECT_EQ(deletions, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}, {10, 1}, {11, 1}, {20, 1}, {21, 1}}));
}

TEST_F(FCCollectionTest, DeleteItemAtDeletesThatItemAndMovesTheOthersDown) {
  __FCCollection collection;
  const std::vector<Probe*> abc = AddProbes(collection, 3);
  collection.DeleteItemAt(1);
  EXPECT_EQ(deletions, (std::map<int, int>{{1, 1}}));
  ASSERT_EQ(collection.GetCount(), 2);
  EXPECT_EQ(collection.GetItemAt(0), abc[0]);
  EXPECT_EQ(collection.GetItemAt(1), abc[2]);
  // Position 2 lies within the capacity but past the new count, so the pointer that used to be
  // there must not be returned.
  EXPECT_EQ(collection.GetItemAt(2), nullptr);
  EXPECT_EQ(collection.GetCapacity(), 10);
}

TEST_F(FCCollectionTest, DeleteItemAtANullPositionRemovesThePosition) {
  __FCCollection collection;
  const std::vector<Probe*> a = AddProbes(collection, 1);
  collection.Add(nullptr);
  const std::vector<Probe*> b = AddProbes(collection, 1, 1);
  collection.DeleteItemAt(1);
  EXPECT_TRUE(deletions.empty());
  ASSERT_EQ(collection.GetCount(), 2);
  EXPECT_EQ(collection.GetItemAt(1), b[0]);
}

TEST_F(FCCollectionTest, IndexesOutsideTheUsedPositionsAreIgnored) {
  __FCCollection collection;
  collection.DeleteItemAt(0);  // no array yet
  AddProbes(collection, 3);
  // The count is 3 and the capacity 10, so 3 and 9 are positions that exist but are unused: the
  // bound is the count, not the capacity.
  for (int32_t index : {-1, 3, 9, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(collection.GetItemAt(index), nullptr);
    collection.DeleteItemAt(index);
    EXPECT_EQ(collection.GetCount(), 3);
  }
  EXPECT_TRUE(deletions.empty());
}

TEST_F(FCCollectionTest, WalksOfAnEmptyCollectionCallNothing) {
  __FCCollection collection;
  ScriptedHandler handler;
  EXPECT_EQ(collection.ForEach(&handler), 0);
  EXPECT_EQ(collection.ForEachIndex(&handler), 0);
  EXPECT_EQ(collection.FindFirst(&handler), nullptr);
  // The second round differs from the first in that an array now exists. A walk bounded by
  // capacity would reach deleted probes.
  AddProbes(collection, 2);
  collection.ClearAll();
  EXPECT_EQ(collection.ForEach(&handler), 0);
  EXPECT_EQ(collection.ForEachIndex(&handler), 0);
  EXPECT_EQ(collection.FindFirst(&handler), nullptr);
  EXPECT_TRUE(handler.visited.empty());
  EXPECT_TRUE(handler.indexed.empty());
  EXPECT_TRUE(handler.asked.empty());
}

TEST_F(FCCollectionTest, WalksSkipNullPositionsAndIndexCountsThem) {
  __FCCollection collection;
  Probe* a = AddProbes(collection, 1)[0];
  collection.Add(nullptr);
  Probe* b = AddProbes(collection, 1, 1)[0];
  ScriptedHandler handler;
  // The result counts items handed over and accepted, here 2, not the 3 positions passed.
  EXPECT_EQ(collection.ForEachIndex(&handler), 2);
  EXPECT_EQ(handler.indexed, (std::vector<std::pair<__FCBase*, int32_t>>{{a, 0}, {b, 2}}));
  EXPECT_EQ(collection.ForEach(&handler), 2);
  EXPECT_EQ(handler.visited, (std::vector<__FCBase*>{a, b}));
  EXPECT_EQ(collection.FindFirst(&handler), nullptr);
  EXPECT_EQ(handler.asked, (std::vector<__FCBase*>{a, b}));
}

TEST_F(FCCollectionTest, AFalseAnswerStopsTheWalkUncounted) {
  __FCCollection collection;
  const std::vector<Probe*> probes = AddProbes(collection, 5);
  ScriptedHandler handler;
  handler.iterate = [&](__FCBase* object) { return object != probes[2]; };
  handler.iterateIndex = [](__FCBase*, int32_t index) { return index != 2; };
  // The third probe is visited and refused, so three calls are made but two are counted.
  EXPECT_EQ(collection.ForEach(&handler), 2);
  EXPECT_EQ(handler.visited, (std::vector<__FCBase*>{probes[0], probes[1], probes[2]}));
  EXPECT_EQ(collection.ForEachIndex(&handler), 2);
  EXPECT_EQ(handler.indexed.size(), 3u);

  // The handler keeps its records from one walk to the next, so the list is emptied before the
  // next check.
  handler.visited.clear();
  handler.iterate = [&](__FCBase*) { return false; };
  EXPECT_EQ(collection.ForEach(&handler), 0);
  EXPECT_EQ(handler.visited, (std::vector<__FCBase*>{probes[0]}));
}

TEST_F(FCCollectionTest, FindFirstReturnsTheFirstMatchInPositionOrder) {
  __FCCollection collection;
  const std::vector<Probe*> probes = AddProbes(collection, 2);
  collection.Add(nullptr);
  const std::vector<Probe*> more = AddProbes(collection, 3, 2);
  ScriptedHandler handler;
  handler.isMatch = [](__FCBase* object) { return static_cast<Probe*>(object)->label >= 2; };
  // The labels lie as 0, 1, null, 2, 3, 4. The null is passed over without a question, so the cast
  // in isMatch never receives it, and the search ends at label 2 without asking about 3 and 4.
  EXPECT_EQ(collection.FindFirst(&handler), more[0]);
  EXPECT_EQ(handler.asked, (std::vector<__FCBase*>{probes[0], probes[1], more[0]}));
}

// The walks read the count and the array afresh at every position.
TEST_F(FCCollectionTest, ItemsAddedDuringAWalkAreVisitedEvenWhenTheArrayGrows) {
  __FCCollection collection;
  AddProbes(collection, 10);  // full: the first Add during the walk moves the array
  ScriptedHandler handler;
  int added = 0;
  handler.iterate = [&](__FCBase*) {
    // The limit of three is what lets the walk end: an item added on each visit would keep the
    // count ahead of the position for ever.
    if (added < 3) AddProbes(collection, 1, 100 + added++);
    return true;
  };
  EXPECT_EQ(collection.ForEach(&handler), 13);
  ASSERT_EQ(handler.visited.size(), 13u);
  EXPECT_EQ(static_cast<Probe*>(handler.visited.back())->label, 102);
  EXPECT_EQ(collection.GetCapacity(), 20);
}

TEST_F(FCCollectionTest, ItemsRemovedDuringAWalkAreNotVisited) {
  __FCCollection collection;
  const std::vector<Probe*> probes = AddProbes(collection, 5);
  ScriptedHandler handler;
  // At index 1, remove the item behind it and the last one; the walk then ends at the new count.
  handler.iterateIndex = [&](__FCBase*, int32_t index) {
    if (index == 1) {
      // The last item goes first, while both indexes still mean what they did at the start. Five
      // items become three, with probes[3] moved down to index 2, where the walk meets it next.
      collection.DeleteItemAt(4);
      collection.DeleteItemAt(2);
    }
    return true;
  };
  EXPECT_EQ(collection.ForEachIndex(&handler), 3);
  EXPECT_EQ(handler.indexed,
            (std::vector<std::pair<__FCBase*, int32_t>>{{probes[0], 0}, {probes[1], 1}, {probes[3], 2}}));

  // Removing the item being visited moves its successor into the visited position, which is passed over.
  const std::vector<Probe*> rest = {probes[0], probes[1], probes[3]};
  handler.visited.clear();
  handler.iterate = [&](__FCBase* object) {
    // The handler deletes the very object it was given, so the walk must not use that object after
    // the call returns.
    if (object == rest[0]) collection.DeleteItemAt(0);
    return true;
  };
  // After position 0 is removed, rest[1] sits there and the walk goes on to position 1, which now
  // holds rest[2]. That makes two visits, both counted.
  EXPECT_EQ(collection.ForEach(&handler), 2);
  EXPECT_EQ(handler.visited, (std::vector<__FCBase*>{rest[0], rest[2]}));
  EXPECT_EQ(deletions, (std::map<int, int>{{0, 1}, {2, 1}, {4, 1}}));
}

}  // namespace
