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
  // Whether the command draws into, or reads from, a render texture's own
  // framebuffer rather than the window's: such work is drawn even in a frame
  // the window cannot show (Renderer::renderOffscreen).
  bool isOffscreen() const { return _offscreen; }
  void setOffscreen(bool offscreen) { _offscreen = offscreen; }

 protected:
  RenderCommand() = default;

  Type _type = Type::UNKNOWN_COMMAND;
  float _globalOrder = 0;
  bool _offscreen = false;
};

}  // namespace vane
