#pragma once
// A small growable array that holds one reference to each object in it. The
// scheduler and the action manager walk it by index while callbacks may
// remove entries, which is why it is a plain array and not a container.
#include <cstdint>

namespace vane {

class Ref;

struct RefArray {
  int64_t count;
  int64_t capacity;
  Ref** items;
};

// A new, empty array; a capacity of 0 becomes 7.
RefArray* refArrayNew(int64_t capacity);
// Releases every object, frees the array and nulls the pointer; nothing when null.
void refArrayFree(RefArray*& array);
// Releases the objects from the last to the first.
void refArrayRemoveAllObjects(RefArray* array);
void refArrayDoubleCapacity(RefArray* array);
// Doubles the capacity until `extra` more objects fit.
void refArrayEnsureExtraCapacity(RefArray* array, int64_t extra);
// Index of the first slot holding `object`, or -1.
int64_t refArrayGetIndexOfObject(const RefArray* array, const Ref* object);
bool refArrayContainsObject(const RefArray* array, const Ref* object);
// Retains and appends. The caller ensures a free slot first.
void refArrayAppendObject(RefArray* array, Ref* object);
// Removes the slot at `index`, moving later ones down; releases when asked.
void refArrayRemoveObjectAtIndex(RefArray* array, int64_t index, bool releaseObject);

}  // namespace vane
