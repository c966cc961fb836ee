#pragma once
// Release pools: lists of objects owed one release each, emptied by the
// director after every tick that runs a frame.
#include <string>
#include <vector>

namespace vane {

class Ref;

class FrameReleasePool {
 public:
  // Pushes itself: the new pool becomes current.
  explicit FrameReleasePool(const std::string& name);
  // Empties the pool and takes it out of the stack, also when pools made
  // after it are still there; the newest pool left is current.
  ~FrameReleasePool();
  FrameReleasePool(const FrameReleasePool&) = delete;
  FrameReleasePool& operator=(const FrameReleasePool&) = delete;

  // Appends without retaining; an object autoreleased n times is listed n times.
  void addObject(Ref* object);
  // Releases every listed object once, in insertion order, and then the
  // objects that destructors autoreleased meanwhile, until the list is empty.
  void clear();
  bool contains(const Ref* object) const;
  size_t size() const { return _managedObjects.size(); }
  const std::string& getName() const { return _name; }

 private:
  std::string _name;
  std::vector<Ref*> _managedObjects;
};

class ReleasePoolStack {
 public:
  // Creates the stack and its first pool, "vane autorelease pool", on first use.
  static ReleasePoolStack* getInstance();
  static void destroyInstance();

  FrameReleasePool* getCurrentPool() const;
  bool isObjectInPools(const Ref* object) const;

 private:
  friend class FrameReleasePool;
  ReleasePoolStack();
  ~ReleasePoolStack();
  void push(FrameReleasePool* pool);
  // Takes `pool` out of the stack, wherever it is.
  void remove(FrameReleasePool* pool);

  std::vector<FrameReleasePool*> _releasePoolStack;
  static ReleasePoolStack* s_instance;
};

}  // namespace vane
