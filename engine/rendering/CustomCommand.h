#pragma once
// Drawing that the renderer cannot batch: the owner sets a function each
// frame and the renderer calls it in order, after drawing what came before.
#include <functional>

#include "engine/rendering/RenderCommand.h"

namespace vane {

class CustomCommand : public RenderCommand {
 public:
  CustomCommand() { _type = Type::CUSTOM_COMMAND; }

  void init(float globalOrder) { _globalOrder = globalOrder; }
  void execute() {
    // A copy: the function may set another in its place.
    if (!func) return;
    const std::function<void()> copy = func;
    copy();
  }

  std::function<void()> func;
};

}  // namespace vane
