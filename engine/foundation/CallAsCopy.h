#pragma once
// Calls a stored callback through a copy of it, so the callback may replace
// or clear the member it was stored in while it runs (a button's handler
// that sets another handler, a completion that resets itself). Calling the
// member itself would destroy the running function and its captures.
//
//   callAsCopy(_onClick, this);
//
// An empty callback does nothing and returns a value-initialised result.
#include <functional>
#include <type_traits>
#include <utility>

#include "engine/foundation/Ref.h"

namespace vane {

template <class R, class... Params, class... Args>
R callAsCopy(const std::function<R(Params...)>& callback, Args&&... args) {
  if (!callback) return R();
  const std::function<R(Params...)> copy = callback;
  return copy(std::forward<Args>(args)...);
}

// A callback for a listener that calls `method` on `object` with the object
// held for the call: a game's override may let go of the object's last
// reference (a layer or a button closing itself) and go on in it.
//
//   listener->onTouchBegan = heldMethod(this, &Layer::onTouchBegan);
template <class T, class R, class... Params>
std::function<R(Params...)> heldMethod(T* object, R (T::*method)(Params...)) {
  return [object, method](Params... args) {
    RefHold hold(object);
    return (object->*method)(args...);
  };
}

}  // namespace vane
