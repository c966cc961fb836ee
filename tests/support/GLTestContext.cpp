/*
 * Keeps one process-wide headless GL context. The first request creates it, and later requests
 * make it current and resize it. Each request binds its framebuffer with a full-size viewport
 * before returning it. The helpers read single pixels back, draw a fixed white triangle with a
 * throwaway program, and count partly lit pixels. The GLTest fixture fetches the context before
 * each test.
 */
#include "support/GLTestContext.h"

#include <ostream>
#include <string>

#include "engine/gl/GLExtensions.h"

namespace vane {
namespace test {

namespace {

// Null until the first sharedGL call and again after endSharedGL, so the next call builds a fresh
// context.
host::HeadlessGL* context = nullptr;

}  // namespace

host::HeadlessGL& sharedGL(int width, int height) {
  std::string error;
  if (!context) {
    context = new host::HeadlessGL();  // kept for the life of the process
    if (!context->create(width, height, &error)) {
      // ADD_FAILURE lets the call go on and return the object, which is why GLTest::SetUp checks
      // valid() afterwards.
      ADD_FAILURE() << "no headless OpenGL ES 2.0 context: " << error;
    }
  } else {
    context->makeCurrent();
    if (context->width() != width || context->height() != height) {
      if (!context->resize(width, height, &error)) ADD_FAILURE() << error;
    }
  }
  // Rebound on every call, since a test may have left another framebuffer bound.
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
  // Alignment 1 makes the read write exactly the four bytes of c, with no row padding assumed.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, c.data());
  return c;
}

void drawLowerLeftHalf(int width, int height) {
  auto compile = [](GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
  };
  const GLuint program = glCreateProgram();
  const GLuint vs = compile(GL_VERTEX_SHADER, "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }");
  const GLuint fs = compile(GL_FRAGMENT_SHADER, "precision mediump float; void main() { gl_FragColor = vec4(1.0); }");
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // Location 0 is fixed before linking so it matches the attribute pointer set at index 0 below.
  glBindAttribLocation(program, 0, "p");
  glLinkProgram(program);
  glUseProgram(program);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Corners (-1,-1), (1,-1) and (-0.7,1) in clip space; the slanted edge from (1,-1) to (-0.7,1)
  // crosses pixels partway.
  const GLfloat corners[] = {-1, -1, 1, -1, -0.7f, 1};
  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // A client-side array works here only because ARRAY_BUFFER was unbound above.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
  glEnableVertexAttribArray(0);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisableVertexAttribArray(0);
  glUseProgram(0);
  glDeleteProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
}

int countGreyPixels(const std::vector<uint8_t>& frame) {
  int grey = 0;
  // Looks at red only, stepping 4 bytes; i + 3 < size skips a trailing partial pixel, so
  // {0,0,0,255, 128,0,0,255} gives 1.
  for (size_t i = 0; i + 3 < frame.size(); i += 4) grey += frame[i] > 0 && frame[i] < 255;
  return grey;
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
