#include "engine/foundation/ReleasePool.h"

#include <algorithm>
#include <iterator>

#include "engine/foundation/Ref.h"

namespace vane {

ReleasePoolStack* ReleasePoolStack::s_instance = nullptr;

FrameReleasePool::FrameReleasePool(const std::string& name) : _name(name) {
  _managedObjects.reserve(150);
  ReleasePoolStack::getInstance()->push(this);
}

FrameReleasePool::~FrameReleasePool() {
  clear();
  if (ReleasePoolStack::s_instance) ReleasePoolStack::s_instance->remove(this);
}

void FrameReleasePool::addObject(Ref* object) { _managedObjects.push_back(object); }

void FrameReleasePool::clear() {
  // Swap the list out before releasing: destructors run by the releases may
  // autorelease more objects, and walking a list that grows is unsafe. Those
  // late arrivals are owed their release by this clear too, so go round
  // until nothing is left.
  std::vector<Ref*> releasing;
  while (!_managedObjects.empty()) {
    releasing.clear();
    releasing.swap(_managedObjects);
    _managedObjects.reserve(150);
    for (Ref* object : releasing) object->release();
  }
}

bool FrameReleasePool::contains(const Ref* object) const {
  return std::find(_managedObjects.begin(), _managedObjects.end(), object) != _managedObjects.end();
}

ReleasePoolStack* ReleasePoolStack::getInstance() {
  if (!s_instance) {
    s_instance = new ReleasePoolStack();
    // The pool pushes itself onto the stack it was made for.
    new FrameReleasePool("vane autorelease pool");
  }
  return s_instance;
}

void ReleasePoolStack::destroyInstance() {
  delete s_instance;
  s_instance = nullptr;
}

ReleasePoolStack::ReleasePoolStack() { _releasePoolStack.reserve(10); }

ReleasePoolStack::~ReleasePoolStack() {
  // Each pool pops itself when deleted; delete from the last to the first.
  while (!_releasePoolStack.empty()) delete _releasePoolStack.back();
}

FrameReleasePool* ReleasePoolStack::getCurrentPool() const { return _releasePoolStack.back(); }

bool ReleasePoolStack::isObjectInPools(const Ref* object) const {
  for (const FrameReleasePool* pool : _releasePoolStack) {
    if (pool->contains(object)) return true;
  }
  return false;
}

void ReleasePoolStack::push(FrameReleasePool* pool) { _releasePoolStack.push_back(pool); }

void ReleasePoolStack::remove(FrameReleasePool* pool) {
  // Pools are usually deleted in the reverse order they were made, but one
  // deleted out of order must not stay behind as a dangling entry (it could
  // be left current): take out exactly this pool, wherever it sits.
  auto it = std::find(_releasePoolStack.rbegin(), _releasePoolStack.rend(), pool);
  if (it != _releasePoolStack.rend()) _releasePoolStack.erase(std::next(it).base());
}

}  // namespace vane
