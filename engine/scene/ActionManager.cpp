#include "engine/scene/ActionManager.h"

namespace vane {

void ActionManager::update(float) {
  // No action kinds exist yet; the count lets the frame order be observed.
  ++_updates;
}

}  // namespace vane
