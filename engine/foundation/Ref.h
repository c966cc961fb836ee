#pragma once
// Intrusive reference counting. Objects start with one reference; `create`
// functions hand them out autoreleased, so they live until the current release
// pool is emptied unless someone retains them.
#include <cstdint>

namespace vane {

class Ref {
 public:
  // Inline: the frame holds every node it visits, so these are on the hot path.
  void retain() { ++_referenceCount; }
  // Destroys the object when the last reference goes.
  void release() {
    if (--_referenceCount == 0) delete this;
  }
  // Hands one reference to the current release pool; the count is unchanged.
  Ref* autorelease();
  unsigned int getReferenceCount() const { return _referenceCount; }
  unsigned int getObjectId() const { return _id; }

  virtual ~Ref();

 protected:
  Ref();
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

 public:
  unsigned int _referenceCount;
  unsigned int _id;
  int _scriptObjectId;
  void* _scriptObject;
};

// Releases `p` when it is not null.
template <typename T>
inline void safeRelease(T* p) {
  if (p) p->release();
}

template <typename T>
inline void safeRetain(T* p) {
  if (p) p->retain();
}

// One reference held for the length of a scope: a method that runs callbacks
// keeps its object alive while they run, whatever they release. An object
// whose destructor is running (no reference left; a hook it runs called back
// into it) is not held: letting go of the hold would destroy it again.
class RefHold {
 public:
  explicit RefHold(Ref* ref) : _ref(ref && ref->getReferenceCount() > 0 ? ref : nullptr) { safeRetain(_ref); }
  ~RefHold() { safeRelease(_ref); }
  RefHold(const RefHold&) = delete;
  RefHold& operator=(const RefHold&) = delete;

 private:
  Ref* _ref;
};

}  // namespace vane
