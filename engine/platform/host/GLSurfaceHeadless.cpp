// The headless backend: a surfaceless EGL context drawing into its own
// framebuffer, a display nobody watches (mirror it with DOTVANE_SCREEN).
#include "engine/platform/host/ContextKeep.h"
#include "engine/platform/host/GLSurfaceBackends.h"
#include "engine/platform/host/HeadlessGL.h"
#include "engine/gl/GLExtensions.h"

namespace vane {
namespace host {

namespace {
class HeadlessSurface : public GLSurface {
 public:
  HeadlessSurface(const SurfaceSettings& settings, int width, int height, const SurfaceBuffers& buffers)
      : GLSurface(settings, width, height, buffers) {}
  ~HeadlessSurface() override {
    if (!_gl.valid()) return;
    // The last screen needs this context; whichever was current stays so.
    ContextKeep keep;
    _gl.makeCurrent();
    finishScreen();
  }
  bool init(std::string* error) {
    // No window: script and pushed positions are already drawable pixels.
    shareGeometry();
    if (!_gl.create(_width, _height, error, _buffers.depthStencil, _buffers.rgb565)) return false;
    _shareGroup = _gl.shareGroup();
    return true;
  }

  unsigned framebuffer() const override { return _gl.framebuffer(); }
  bool makeCurrent() override { return _gl.makeCurrent(); }
  const void* contextHandle() const override { return _gl.context(); }
  bool resize(int width, int height, std::string* error) override {
    // A size GL cannot give is refused and leaves the surface as it was.
    const bool ok = _gl.resize(width, height, error);
    _width = _gl.width();
    _height = _gl.height();
    shareGeometry();
    return ok;
  }
  bool isComplete() const override {
    if (!_gl.valid() || _gl.framebuffer() == 0) return false;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, _gl.framebuffer());
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    return complete;
  }

 protected:
  void presentFrame() override { glFinish(); }
  bool keepsFrameAfterPresent() const override { return true; }

 private:
  HeadlessGL _gl;
};
}  // namespace

std::unique_ptr<GLSurface> createHeadlessSurface(const SurfaceSettings& settings, int width, int height,
                                                 std::string* error, const SurfaceBuffers& buffers) {
  std::unique_ptr<HeadlessSurface> surface(new HeadlessSurface(settings, width, height, buffers));
  if (!surface->init(error)) return nullptr;
  return surface;
}

}  // namespace host
}  // namespace vane
