/*
 * The single shared link; reset empties every function so defaults apply.
 */
#include "engine/rendering/DirectorLink.h"

namespace vane {

DirectorLink& DirectorLink::get() {
  static DirectorLink link;
  return link;
}

void DirectorLink::reset() { get() = DirectorLink(); }

}  // namespace vane
