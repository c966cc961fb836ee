/*
 * Tests that the reference-counted containers RefArray, Vector and Map take one reference per
 * stored element and release it on removal, replacement, clear and destruction. Each Item appends
 * its name to the fixture's deaths log in its destructor, so tests can check both reference counts
 * and the order in which objects die. A new Item starts with one reference owned by the test, and
 * the append-then-release pattern hands that reference to the container. Later cases cover
 * aliasing: a vector appended to itself, assignment between vectors that share an element, and a
 * map value reinserted under its own key.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/Map.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/RefArray.h"
#include "engine/foundation/Vector.h"

namespace vane {
namespace {

// Records its name in a shared log when it dies.
struct Item : Ref {
  // The log is borrowed, not owned: it points at the fixture's vector, so an Item must die before
  // the fixture does.
  Item(std::string name, std::vector<std::string>* deaths) : name(std::move(name)), deaths(deaths) {}
  ~Item() override { deaths->push_back(name); }
  std::string name;
  std::vector<std::string>* deaths;
};

class Containers : public ::testing::Test {
 protected:
  // The single reference of the returned Item belongs to the caller, who must release it or hand
  // it to a container that is later emptied.
  Item* make(const std::string& name) { return new Item(name, &deaths); }
  std::vector<std::string> deaths;
};

TEST_F(Containers, RefArrayGrowsByDoublingFromItsDefaultCapacity) {
  // Asking for zero gives the default capacity of 7, and growth doubles: one extra slot on a full
  // 7 gives 14, and twenty more on a count of 7 (27 needed) doubles 14 to 28.
  RefArray* array = refArrayNew(0);
  EXPECT_EQ(array->capacity, 7);
  EXPECT_EQ(array->count, 0);
  std::vector<Item*> items;
  for (int i = 0; i < 7; ++i) {
    items.push_back(make(std::to_string(i)));
    refArrayAppendObject(array, items.back());
  }
  EXPECT_EQ(array->capacity, 7);
  refArrayEnsureExtraCapacity(array, 1);
  EXPECT_EQ(array->capacity, 14);
  refArrayEnsureExtraCapacity(array, 20);
  EXPECT_EQ(array->capacity, 28);
  // Two references: the test's and the array's.
  EXPECT_EQ(items[3]->getReferenceCount(), 2u);
  for (Item* item : items) item->release();
  // Releasing the test's references leaves each item alive on the array's alone.
  EXPECT_TRUE(deaths.empty());
  refArrayFree(array);
  // refArrayFree clears the caller's pointer, and the deaths show elements released from last to
  // first.
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(deaths, (std::vector<std::string>{"6", "5", "4", "3", "2", "1", "0"}));
  refArrayFree(array);  // null: nothing
}

TEST_F(Containers, RefArrayLookupAndRemoval) {
  RefArray* array = refArrayNew(4);
  Item* a = make("a");
  Item* b = make("b");
  Item* c = make("c");
  Item* absent = make("absent");
  // Each append adds a reference and the release drops the test's, so the array owns the only one.
  for (Item* item : {a, b, c}) {
    refArrayAppendObject(array, item);
    item->release();
  }
  EXPECT_EQ(refArrayGetIndexOfObject(array, c), 2);
  EXPECT_EQ(refArrayGetIndexOfObject(array, absent), -1);
  EXPECT_FALSE(refArrayContainsObject(array, absent));
  EXPECT_TRUE(refArrayContainsObject(array, a));

  // Without the release flag the caller takes over the array's reference.
  refArrayRemoveObjectAtIndex(array, 0, false);
  EXPECT_TRUE(deaths.empty());
  EXPECT_EQ(array->count, 2);
  EXPECT_EQ(array->items[0], b);
  EXPECT_EQ(array->items[1], c);
  // The test now holds a's last reference, so this release kills it.
  a->release();

  // The last index: nothing moves.
  refArrayRemoveObjectAtIndex(array, 1, true);
  EXPECT_EQ(array->count, 1);
  EXPECT_EQ(array->items[0], b);
  // With the flag set, the removed c dies at once.
  EXPECT_EQ(deaths, (std::vector<std::string>{"a", "c"}));

  refArrayRemoveAllObjects(array);
  EXPECT_EQ(array->count, 0);
  EXPECT_EQ(deaths.back(), "b");
  refArrayFree(array);
  // absent was never appended, so only the test held it.
  absent->release();
}

TEST_F(Containers, VectorHoldsOneReferencePerElement) {
  Item* a = make("a");
  Item* b = make("b");
  Item* c = make("c");
  {
    Vector<Item*> v;
    v.pushBack(a);
    v.pushBack(b);
    v.pushBack(c);
    v.pushBack(nullptr);  // ignored
    for (Item* item : {a, b, c}) {
      // One reference each from the test and the vector.
      EXPECT_EQ(item->getReferenceCount(), 2u);
      item->release();
    }
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v.getIndex(c), 2);

    Vector<Item*> copy(v);
    EXPECT_EQ(a->getReferenceCount(), 2u);
    Vector<Item*>& self = copy;  // through a reference, so that no compiler warns of it
    copy = self;
    // Self-assignment neither adds nor drops a reference.
    EXPECT_EQ(a->getReferenceCount(), 2u);
    copy.clear();
    // clear drops only the copy's references; v still holds each element.
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_TRUE(deaths.empty());

    // erase releases b's last reference and shifts c down to index 1.
    v.erase(1);
    EXPECT_EQ(deaths, std::vector<std::string>{"b"});
    EXPECT_EQ(v.at(1), c);

    Item* d = make("d");
    // replace takes a reference on d and releases a, whose last reference v held.
    v.replace(0, d);
    d->release();
    EXPECT_EQ(deaths.back(), "a");
    v.insert(0, make("e"));
    // insert took its own reference, so the one from make is released through front().
    v.front()->release();
    EXPECT_EQ(v.front()->name, "e");
    // Forget earlier deaths so the final check sees only the destructor's.
    deaths.clear();
  }
  // The destructor releases from first to last.
  EXPECT_EQ(deaths, (std::vector<std::string>{"e", "d", "c"}));
}

TEST_F(Containers, VectorAppendedToItselfDoublesWhenFull) {
  // A full vector: appending grows the storage that is being read.
  for (size_t size : {1u, 3u, 8u}) {
    // Vector(size) reserves exactly size slots, so the filled vector is full.
    Vector<Item*> v(size);
    for (size_t i = 0; i < size; ++i) {
      v.pushBack(make(std::to_string(i)));
      v.back()->release();
    }
    ASSERT_EQ(v.capacity(), v.size());
    // Self-append doubles the count, and each element gains a second reference for its second
    // slot.
    v.pushBack(v);
    ASSERT_EQ(v.size(), 2 * size);
    for (size_t i = 0; i < size; ++i) {
      EXPECT_EQ(v.at(i), v.at(i + size)) << i;
      EXPECT_EQ(v.at(i)->name, std::to_string(i));
      EXPECT_EQ(v.at(i)->getReferenceCount(), 2u) << "one reference per place held";
    }
  }
  // Every item dies when its round's vector goes out of scope.
  EXPECT_EQ(deaths.size(), 1u + 3u + 8u);
}

TEST_F(Containers, VectorAssignmentKeepsElementsHeldOnlyByTheSource) {
  Item* a = make("a");
  auto* source = new Vector<Item*>();
  source->pushBack(a);
  a->release();
  Vector<Item*> target;
  target.pushBack(a);
  // `a` is held by both; assigning must not free it mid-way.
  target = *source;
  delete source;
  EXPECT_TRUE(deaths.empty());
  // Only target's reference remains once source is deleted.
  EXPECT_EQ(a->getReferenceCount(), 1u);
  target.eraseObject(a);
  EXPECT_EQ(deaths, std::vector<std::string>{"a"});
}

TEST_F(Containers, MapReplacesAndErasesValues) {
  Item* one = make("one");
  Item* two = make("two");
  {
    Map<std::string, Item*> map;
    map.insert("k", one);
    one->release();
    EXPECT_EQ(one->getReferenceCount(), 1u);
    // Inserting under an existing key replaces the value and releases the old one.
    map.insert("k", two);
    two->release();
    EXPECT_EQ(deaths, std::vector<std::string>{"one"});
    EXPECT_EQ(map.at("k"), two);
    // at answers nullptr for a missing key; erase answers the number of entries removed.
    EXPECT_EQ(map.at("absent"), nullptr);
    EXPECT_EQ(map.erase("absent"), 0u);
    map.insert("j", two);
    EXPECT_EQ(two->getReferenceCount(), 2u);
    EXPECT_EQ(map.erase("k"), 1u);
    EXPECT_EQ(two->getReferenceCount(), 1u);
    // keys lists every key whose value is two.
    EXPECT_EQ(map.keys(two), std::vector<std::string>{"j"});
  }
  EXPECT_EQ(deaths, (std::vector<std::string>{"one", "two"}));
}

TEST_F(Containers, MapKeepsAValueReinsertedUnderItsOwnKey) {
  Map<int, Item*> map;
  Item* only = make("only");
  map.insert(1, only);
  only->release();
  // The map holds the only reference; putting it back must not free it.
  map.insert(1, only);
  EXPECT_TRUE(deaths.empty());
  EXPECT_EQ(map.at(1), only);
  EXPECT_EQ(only->getReferenceCount(), 1u);
  map.clear();
  EXPECT_EQ(deaths, std::vector<std::string>{"only"});
  EXPECT_TRUE(map.empty());
}

}  // namespace
}  // namespace vane
