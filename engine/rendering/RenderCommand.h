#pragma once
// One drawing request recorded during the scene visit and executed by the
// renderer. Commands belong to the nodes that record them.
namespace vane {

class RenderCommand {
 public:
  enum class Type { UNKNOWN_COMMAND = 0, QUAD_COMMAND, CUSTOM_COMMAND, BATCH_COMMAND, GROUP_COMMAND, MESH_COMMAND };

  virtual ~RenderCommand() = default;
  Type getType() const { return _type; }
  float getGlobalOrder() const { return _globalOrder; }

 protected:
  RenderCommand() = default;
  Type _type = Type::UNKNOWN_COMMAND;
  float _globalOrder = 0.0f;
};

}  // namespace vane
