#pragma once
// A command that runs a function of its owner when the renderer reaches it.
#include <functional>

#include "engine/rendering/RenderCommand.h"

namespace vane {

class CustomCommand : public RenderCommand {
 public:
  CustomCommand() { _type = Type::CUSTOM_COMMAND; }
  void init(float globalOrder) { _globalOrder = globalOrder; }
  void execute() {
    if (func) func();
  }

  std::function<void()> func;
};

}  // namespace vane
