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

namespace vane {

template <class R, class... Params, class... Args>
R callAsCopy(const std::function<R(Params...)>& callback, Args&&... args) {
  if (!callback) return R();
  const std::function<R(Params...)> copy = callback;
  return copy(std::forward<Args>(args)...);
}

}  // namespace vane
