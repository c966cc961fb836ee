#pragma once
// The root of what the director shows.
#include "engine/scene/Node.h"

namespace vane {

class Scene : public Node {
 public:
  // Autoreleased; null when init fails.
  static Scene* create();

 protected:
  Scene() = default;
};

}  // namespace vane
