#include "engine/gl/GLExtensions.h"

namespace vane {
namespace glext {

PFNGLGENVERTEXARRAYSOESPROC genVertexArraysOES = nullptr;
PFNGLBINDVERTEXARRAYOESPROC bindVertexArrayOES = nullptr;
PFNGLDELETEVERTEXARRAYSOESPROC deleteVertexArraysOES = nullptr;
PFNGLMAPBUFFEROESPROC mapBufferOES = nullptr;
PFNGLUNMAPBUFFEROESPROC unmapBufferOES = nullptr;
PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebufferEXT = nullptr;

template <typename T>
static void resolve(ProcLoader loader, T& slot, const char* name) {
  slot = reinterpret_cast<T>(loader(name));
}

void load(ProcLoader loader) {
  if (!loader) return;
  resolve(loader, genVertexArraysOES, "glGenVertexArraysOES");
  resolve(loader, bindVertexArrayOES, "glBindVertexArrayOES");
  resolve(loader, deleteVertexArraysOES, "glDeleteVertexArraysOES");
  resolve(loader, mapBufferOES, "glMapBufferOES");
  resolve(loader, unmapBufferOES, "glUnmapBufferOES");
  resolve(loader, discardFramebufferEXT, "glDiscardFramebufferEXT");
}

bool hasVertexArrayObjects() {
  return genVertexArraysOES && bindVertexArrayOES && deleteVertexArraysOES;
}

bool hasMapBuffer() { return mapBufferOES && unmapBufferOES; }

}  // namespace glext
}  // namespace vane
