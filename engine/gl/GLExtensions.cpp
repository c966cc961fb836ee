/*
 * Holds the extension entry points as globals, which load fills through the caller's loader, and
 * answers from them which features the context has. The vertex-array, map-buffer and discard
 * pointers are resolved by name alone. The multisample pair depends on what the driver reports:
 * the APPLE extension's storage and resolve calls, or else ES 3's storage call with
 * glBlitFramebuffer, or else none. The has* queries only test pointers, so they answer false until
 * load has run, and resolveMultisampleFramebuffer uses whichever resolve path load chose.
 */
#include "engine/gl/GLExtensions.h"

#include <cstdio>
#include <cstring>

namespace vane {
namespace glext {

PFNGLGENVERTEXARRAYSOESPROC genVertexArraysOES = nullptr;
PFNGLBINDVERTEXARRAYOESPROC bindVertexArrayOES = nullptr;
PFNGLDELETEVERTEXARRAYSOESPROC deleteVertexArraysOES = nullptr;
PFNGLMAPBUFFEROESPROC mapBufferOES = nullptr;
PFNGLUNMAPBUFFEROESPROC unmapBufferOES = nullptr;
PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebufferEXT = nullptr;
PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC renderbufferStorageMultisample = nullptr;

namespace {
// The resolve: the extension's own call, or a same-size blit of colour.
PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC resolveMultisampleAPPLE = nullptr;
using BlitFramebufferProc = void(GL_APIENTRYP)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield,
                                               GLenum);
BlitFramebufferProc blitFramebuffer = nullptr;

// Matches whole names only. A hit must start the list or follow a space, and must end at a space
// or at the list's end, so a name that is only the prefix of a longer one does not count. A null
// list answers false.
bool hasExtension(const char* name) {
  const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!list) return false;
  const size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + length, name)) {
    if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) return true;
  }
  return false;
}

// The context's major version, from "OpenGL ES M.m ...".
int majorVersion() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  // Answers 0 when the string is missing or lacks this form, which leaves load with no ES 3 path.
  if (!version || std::sscanf(version, "OpenGL ES %d.%d", &major, &minor) != 2) return 0;
  return major;
}
}  // namespace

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
  // A loader answers for any name, so what the driver offers decides.
  renderbufferStorageMultisample = nullptr;
  resolveMultisampleAPPLE = nullptr;
  blitFramebuffer = nullptr;
  // The extension wins even on an ES 3 context, so its own resolve call is used instead of a blit.
  if (hasExtension("GL_APPLE_framebuffer_multisample")) {
    resolve(loader, renderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
    resolve(loader, resolveMultisampleAPPLE, "glResolveMultisampleFramebufferAPPLE");
  } else if (majorVersion() >= 3) {
    resolve(loader, renderbufferStorageMultisample, "glRenderbufferStorageMultisample");
    resolve(loader, blitFramebuffer, "glBlitFramebuffer");
  }
}

bool hasVertexArrayObjects() {
  return genVertexArraysOES && bindVertexArrayOES && deleteVertexArraysOES;
}

bool hasMapBuffer() { return mapBufferOES && unmapBufferOES; }

bool hasMultisampleResolve() { return renderbufferStorageMultisample && (resolveMultisampleAPPLE || blitFramebuffer); }

void resolveMultisampleFramebuffer(int width, int height) {
  if (resolveMultisampleAPPLE) {
    resolveMultisampleAPPLE();
  } else if (blitFramebuffer) {
    // A same-size colour copy from the origin of one framebuffer to the origin of the other, with
    // GL_NEAREST.
    blitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
}

}  // namespace glext
}  // namespace vane
