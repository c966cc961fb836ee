#include "engine/foundation/DeferredRelease.h"

#include <vector>

#include "engine/foundation/Ref.h"

namespace vane {

namespace {

struct Owed {
  Ref* ref;
  std::unique_ptr<DeferredRelease::Held> held;
};

struct Collection {
  int depth = 0;
  std::vector<Owed> owed;
};

Collection& collection() {
  thread_local Collection c;
  return c;
}

}  // namespace

DeferredRelease::Guard::Guard() { ++collection().depth; }

DeferredRelease::Guard::~Guard() {
  Collection& c = collection();
  if (c.depth > 1) {
    --c.depth;
    return;
  }
  // The depth stays 1 while the collection is released: what those
  // destructors hand over joins the next batch instead of running inside
  // them, and guards they take do not release anything themselves.
  while (!c.owed.empty()) {
    std::vector<Owed> batch;
    batch.swap(c.owed);
    for (Owed& owed : batch) {
      if (owed.ref) owed.ref->release();
      owed.held.reset();
    }
  }
  c.depth = 0;
}

void DeferredRelease::release(Ref* ref) {
  if (!ref) return;
  Collection& c = collection();
  if (c.depth == 0) {
    ref->release();
    return;
  }
  c.owed.push_back(Owed{ref, nullptr});
}

bool DeferredRelease::isDeferring() { return collection().depth > 0; }

size_t DeferredRelease::pending() { return collection().owed.size(); }

void DeferredRelease::collect(std::unique_ptr<Held> held) { collection().owed.push_back(Owed{nullptr, std::move(held)}); }

}  // namespace vane
