#pragma once
// The host layer reports a failure as false, with a message for a caller
// that passed somewhere to put it.
#include <string>

namespace vane {
namespace host {

// Stores `what` in `error` when there is one; always false.
inline bool fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

}  // namespace host
}  // namespace vane
