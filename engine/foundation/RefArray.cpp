/*
 * Manages RefArray storage: capacity grows by doubling, appends retain, removals shift later slots
 * down and release only when asked, and a failed allocation logs and ends the process.
 */
#include "engine/foundation/RefArray.h"

#include <cstdlib>
#include <cstring>

#include "engine/foundation/Log.h"
#include "engine/foundation/Ref.h"

namespace vane {

namespace {

[[noreturn]] void outOfMemory() {
  log("RefArray: out of memory");
  std::exit(-1);
}

}  // namespace

RefArray* refArrayNew(int64_t capacity) {
  // Zero or negative becomes 7, so doubling always has a nonzero capacity to grow from.
  if (capacity <= 0) capacity = 7;
  auto* array = static_cast<RefArray*>(std::malloc(sizeof(RefArray)));
  if (!array) outOfMemory();
  array->count = 0;
  array->capacity = capacity;
  array->items = static_cast<Ref**>(std::calloc(static_cast<size_t>(capacity), sizeof(Ref*)));
  if (!array->items) outOfMemory();
  return array;
}

void refArrayFree(RefArray*& array) {
  if (!array) return;
  refArrayRemoveAllObjects(array);
  std::free(array->items);
  std::free(array);
  array = nullptr;
}

void refArrayRemoveAllObjects(RefArray* array) {
  // Shrink the count before each release, so a destructor that looks at the
  // array never sees a dead object.
  while (array->count > 0) {
    Ref* object = array->items[--array->count];
    object->release();
  }
}

void refArrayDoubleCapacity(RefArray* array) {
  // Example: capacity 7 becomes 14, then 28; items already stored keep their positions.
  int64_t capacity = array->capacity * 2;
  auto* items = static_cast<Ref**>(std::realloc(array->items, static_cast<size_t>(capacity) * sizeof(Ref*)));
  if (!items) outOfMemory();
  array->capacity = capacity;
  array->items = items;
}

// Example: count 7, capacity 7 and extra 3 need 10 slots; one doubling to 14 suffices.
void refArrayEnsureExtraCapacity(RefArray* array, int64_t extra) {
  while (array->capacity < array->count + extra) refArrayDoubleCapacity(array);
}

int64_t refArrayGetIndexOfObject(const RefArray* array, const Ref* object) {
  for (int64_t i = 0; i < array->count; ++i) {
    if (array->items[i] == object) return i;
  }
  return -1;
}

bool refArrayContainsObject(const RefArray* array, const Ref* object) {
  return refArrayGetIndexOfObject(array, object) != -1;
}

void refArrayAppendObject(RefArray* array, Ref* object) {
  object->retain();
  array->items[array->count++] = object;
}

// Example: count 5 and index 1 give count 4, and slots 2 to 4 move down to 1 to 3; removing the
// last slot moves nothing.
void refArrayRemoveObjectAtIndex(RefArray* array, int64_t index, bool releaseObject) {
  Ref* object = array->items[index];
  --array->count;
  int64_t remaining = array->count - index;
  if (remaining > 0) {
    std::memmove(&array->items[index], &array->items[index + 1], static_cast<size_t>(remaining) * sizeof(Ref*));
  }
  // Released only after the shift, so a destructor that inspects the array sees it consistent.
  if (releaseObject) object->release();
}

}  // namespace vane
