#include "support/GLTestContext.h"

#include <ostream>
#include <string>

#include "engine/gl/GLExtensions.h"

namespace vane {
namespace test {

namespace {

host::HeadlessGL* context = nullptr;

}  // namespace

host::HeadlessGL& sharedGL(int width, int height) {
  std::string error;
  if (!context) {
    context = new host::HeadlessGL();  // kept for the life of the process
    if (!context->create(width, height, &error)) {
      ADD_FAILURE() << "no headless OpenGL ES 2.0 context: " << error;
    }
  } else {
    context->makeCurrent();
    if (context->width() != width || context->height() != height) {
      if (!context->resize(width, height, &error)) ADD_FAILURE() << error;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, context->framebuffer());
  glViewport(0, 0, width, height);
  return *context;
}

void endSharedGL() {
  delete context;
  context = nullptr;
  host::HeadlessGL::endDriver();
}

RGBA readPixel(int x, int y) {
  RGBA c{};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, c.data());
  return c;
}

void GLTest::SetUp() {
  gl = &sharedGL(surfaceWidth(), surfaceHeight());
  ASSERT_TRUE(gl->valid());
}

}  // namespace test
}  // namespace vane

std::ostream& operator<<(std::ostream& os, const vane::test::RGBA& c) {
  return os << "rgba(" << int(c[0]) << "," << int(c[1]) << "," << int(c[2]) << "," << int(c[3]) << ")";
}
