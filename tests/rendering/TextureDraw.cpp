/*
 * Draws a texture across the whole viewport with a small shader program that is built once and
 * cached, so tests can read its sampled colours back from the framebuffer.
 */
#include "TextureDraw.h"

#include <gtest/gtest.h>

namespace vane {
namespace test {

namespace {

// Returns the shader handle whatever the compile status, so a failed compile is recorded as a test
// failure and the test goes on.
GLuint compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  EXPECT_TRUE(ok) << "test shader did not compile";
  return shader;
}

// Builds the program on the first call and keeps it in a static, so every later call returns the
// same program.
GLuint program() {
  static GLuint p = 0;
  if (p) return p;
  const char* vs =
      "attribute vec2 a_pos;\n"
      "varying vec2 v_uv;\n"
      "void main() { v_uv = a_pos * 0.5 + 0.5; gl_Position = vec4(a_pos, 0.0, 1.0); }\n";
  const char* fs =
      "precision mediump float;\n"
      "varying vec2 v_uv;\n"
      "uniform sampler2D u_tex;\n"
      "void main() { gl_FragColor = texture2D(u_tex, v_uv); }\n";
  p = glCreateProgram();
  glAttachShader(p, compile(GL_VERTEX_SHADER, vs));
  glAttachShader(p, compile(GL_FRAGMENT_SHADER, fs));
  // Binds a_pos to attribute 0 before linking, which matches the index the draw enables and points
  // at the quad.
  glBindAttribLocation(p, 0, "a_pos");
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  EXPECT_TRUE(ok) << "test program did not link";
  return p;
}

}  // namespace

void drawTextureFullscreen(GLuint texture) {
  static const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  glDisable(GL_BLEND);
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(program());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(glGetUniformLocation(program(), "u_tex"), 0);
  // With no array buffer bound, the pointer below is read as client memory.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glFinish();
}

}  // namespace test
}  // namespace vane
