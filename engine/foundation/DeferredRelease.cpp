#include "engine/foundation/DeferredRelease.h"

#include <vector>

#include "engine/foundation/Ref.h"

namespace vane {

namespace {

struct Owed {
  Ref* ref;
  std::unique_ptr<DeferredRelease::Held> held;
};

// Set once this thread's collection has gone (the thread's end, or exit()):
// from then on nothing is deferred. Trivially destroyed, so it can still be
// read by destructors that run after the collection's, at exit.
thread_local bool t_collectionGone = false;

void releaseAll(std::vector<Owed>& owed) {
  // What those destructors hand over joins the next batch instead of
  // running inside them.
  while (!owed.empty()) {
    std::vector<Owed> batch;
    batch.swap(owed);
    for (Owed& entry : batch) {
      if (entry.ref) entry.ref->release();
      entry.held.reset();
    }
  }
}

struct Collection {
  int depth = 0;
  std::vector<Owed> owed;
  // A guard may still be open when the thread's objects go: exit() called
  // from inside a manager's step. What waits is released now, in the same
  // passes as a guard's end, while the list is still whole (a destructor
  // there may call back into a manager, which hands over more).
  ~Collection() {
    releaseAll(owed);
    depth = 0;
    t_collectionGone = true;
  }
};

Collection* collection() {
  if (t_collectionGone) return nullptr;
  thread_local Collection c;
  return &c;
}

}  // namespace

DeferredRelease::Guard::Guard() {
  if (Collection* c = collection()) ++c->depth;
}

DeferredRelease::Guard::~Guard() {
  Collection* c = collection();
  if (!c || c->depth == 0) return;
  if (c->depth > 1) {
    --c->depth;
    return;
  }
  // The depth stays 1 while the collection is released: guards the
  // destructors take do not release anything themselves.
  releaseAll(c->owed);
  c->depth = 0;
}

void DeferredRelease::release(Ref* ref) {
  if (!ref) return;
  Collection* c = collection();
  if (!c || c->depth == 0) {
    ref->release();
    return;
  }
  c->owed.push_back(Owed{ref, nullptr});
}

bool DeferredRelease::isDeferring() {
  const Collection* c = collection();
  return c && c->depth > 0;
}

size_t DeferredRelease::pending() {
  const Collection* c = collection();
  return c ? c->owed.size() : 0;
}

void DeferredRelease::collect(std::unique_ptr<Held> held) {
  // Only reached while deferring, so the collection is there.
  collection()->owed.push_back(Owed{nullptr, std::move(held)});
}

}  // namespace vane
