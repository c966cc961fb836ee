#pragma once
// Root of the drawing requests that nodes record into the renderer during the
// visit. Commands belong to the nodes that record them and are re-initialised
// every frame; the renderer keeps pointers to them, and holds their owners and
// what they point to, until they are drawn (Renderer::addCommand).

namespace vane {

class RenderCommand {
 public:
  enum class Type {
    UNKNOWN_COMMAND = 0,
    QUAD_COMMAND = 1,
    CUSTOM_COMMAND = 2,
    BATCH_COMMAND = 3,
    GROUP_COMMAND = 4,
    MESH_COMMAND = 5,
  };

  virtual ~RenderCommand() = default;

  Type getType() const { return _type; }
  float getGlobalOrder() const { return _globalOrder; }

 protected:
  RenderCommand() = default;

  Type _type = Type::UNKNOWN_COMMAND;
  float _globalOrder = 0;
};

}  // namespace vane
