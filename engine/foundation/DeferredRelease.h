#pragma once
// What a manager lets go of while it walks or erases its own lists is
// released after the walk, not in it.
//
// Letting go of a timer, an action, a listener, a component or a stored
// function can run a destructor, and a destructor may call straight back
// into the manager (a node's destructor unschedules its timers, stops its
// actions, removes its listeners). The engine closes that in one place: a
// manager takes a `DeferredRelease::Guard` at the entry of every public call
// that walks or erases, takes entries out of its books without releasing
// them, and hands what they held to `DeferredRelease::release` (one owed
// `Ref` release) or `DeferredRelease::destroy` (any value, destroyed there).
// Nothing is let go until the outermost guard of the thread ends; then the
// collection is released in the order it was handed in, and whatever those
// destructors hand over meanwhile is released in the same pass, until the
// collection is empty. Guards nest freely, across managers too, so a
// scheduler walk that stops a node's actions defers the action manager's
// releases as well. With no guard open, both calls release at once.
//
// One collection per thread: managers are used on the main thread, and a
// worker thread that takes a guard defers only its own releases.
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/foundation/Log.h"
#include "engine/foundation/Ref.h"

namespace vane {

class DeferredRelease {
 public:
  // Opens a deferral scope; the outermost one, when it ends, releases what
  // was collected under it.
  class Guard {
   public:
    Guard();
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
  };

  // Owes one release of `ref` (nothing for null): at the end of the
  // outermost guard, or at once when no guard is open.
  static void release(Ref* ref);

  // Takes `value` over and destroys it where `release` would release.
  template <class T>
  static void destroy(T&& value) {
    using Value = std::decay_t<T>;
    if (!isDeferring()) {
      Value dropped(std::forward<T>(value));
      return;
    }
    collect(std::unique_ptr<Held>(new HeldValue<Value>(std::forward<T>(value))));
  }

  // Whether a guard is open on this thread.
  static bool isDeferring();
  // How many releases and values wait on this thread.
  static size_t pending();

  struct Held {
    virtual ~Held() = default;
  };

 private:
  template <class Value>
  struct HeldValue : Held {
    explicit HeldValue(Value&& v) : value(std::move(v)) {}
    explicit HeldValue(const Value& v) : value(v) {}
    Value value;
  };
  static void collect(std::unique_ptr<Held> held);
};

// A manager's step (the scheduler's or the action manager's update): refused
// with one line when called from inside itself; the manager is held for the
// step, and what the step lets go of is released at its end, still inside
// the call. `inStep` is the manager's own flag.
template <class Step>
void runManagerStep(Ref* manager, bool& inStep, const char* name, Step&& step) {
  if (inStep) {
    log("%s: update called from inside its own update is refused", name);
    return;
  }
  RefHold self(manager);
  inStep = true;
  {
    DeferredRelease::Guard guard;
    step();
  }
  inStep = false;
}

}  // namespace vane
