#pragma once
// A thin layer over the GL entry points whose number the renderer promises to
// keep low (draws, program, blend, texture, attribute and VAO changes, uniform
// uploads). Every call still goes to the real GL; the layer only counts it, so
// tests and the statistics can see how many calls a frame really made.
#include <cstdint>

#include "engine/gl/GLExtensions.h"

namespace vane {

struct GLCallCounts {
  uint64_t drawElements = 0;
  uint64_t drawArrays = 0;
  uint64_t useProgram = 0;
  uint64_t enableBlend = 0;
  uint64_t disableBlend = 0;
  uint64_t blendFunc = 0;
  uint64_t activeTexture = 0;
  uint64_t bindTexture = 0;
  uint64_t enableVertexAttrib = 0;
  uint64_t disableVertexAttrib = 0;
  uint64_t bindVertexArray = 0;
  uint64_t bindBuffer = 0;
  uint64_t uniform = 0;
  uint64_t bufferData = 0;
  uint64_t mapBuffer = 0;
};

class GLCallCounter {
 public:
  static GLCallCounts& counts() { return s_counts; }
  static void reset() { s_counts = GLCallCounts(); }

 private:
  static GLCallCounts s_counts;
};

// The counted entry points, named after the GL functions they forward to.
namespace glcall {

inline void drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  ++GLCallCounter::counts().drawElements;
  glDrawElements(mode, count, type, indices);
}
inline void drawArrays(GLenum mode, GLint first, GLsizei count) {
  ++GLCallCounter::counts().drawArrays;
  glDrawArrays(mode, first, count);
}
inline void useProgram(GLuint program) {
  ++GLCallCounter::counts().useProgram;
  glUseProgram(program);
}
inline void enableBlend() {
  ++GLCallCounter::counts().enableBlend;
  glEnable(GL_BLEND);
}
inline void disableBlend() {
  ++GLCallCounter::counts().disableBlend;
  glDisable(GL_BLEND);
}
inline void blendFunc(GLenum src, GLenum dst) {
  ++GLCallCounter::counts().blendFunc;
  glBlendFunc(src, dst);
}
inline void activeTexture(GLenum unit) {
  ++GLCallCounter::counts().activeTexture;
  glActiveTexture(unit);
}
inline void bindTexture(GLenum target, GLuint name) {
  ++GLCallCounter::counts().bindTexture;
  glBindTexture(target, name);
}
inline void enableVertexAttribArray(GLuint index) {
  ++GLCallCounter::counts().enableVertexAttrib;
  glEnableVertexAttribArray(index);
}
inline void disableVertexAttribArray(GLuint index) {
  ++GLCallCounter::counts().disableVertexAttrib;
  glDisableVertexAttribArray(index);
}
inline void bindVertexArray(GLuint vao) {
  ++GLCallCounter::counts().bindVertexArray;
  glext::bindVertexArrayOES(vao);
}
inline void bindBuffer(GLenum target, GLuint name) {
  ++GLCallCounter::counts().bindBuffer;
  glBindBuffer(target, name);
}
inline void bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  ++GLCallCounter::counts().bufferData;
  glBufferData(target, size, data, usage);
}
inline void* mapBuffer(GLenum target) {
  ++GLCallCounter::counts().mapBuffer;
  return glext::mapBufferOES(target, GL_WRITE_ONLY_OES);
}
// Uniform uploads are counted together: the cache either skips one or not.
inline void countUniform() { ++GLCallCounter::counts().uniform; }

}  // namespace glcall
}  // namespace vane
