#pragma once
// OpenGL ES 2.0 and the extension entry points the engine uses. Only the 2.0
// headers are included so that no ES 3 call can slip in; extension functions
// are loaded at run time because the ES 2.0 library does not export them.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace vane {
namespace glext {

using ProcLoader = void* (*)(const char* name);

extern PFNGLGENVERTEXARRAYSOESPROC genVertexArraysOES;
extern PFNGLBINDVERTEXARRAYOESPROC bindVertexArrayOES;
extern PFNGLDELETEVERTEXARRAYSOESPROC deleteVertexArraysOES;
extern PFNGLMAPBUFFEROESPROC mapBufferOES;
extern PFNGLUNMAPBUFFEROESPROC unmapBufferOES;
extern PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebufferEXT;
// Multisampled renderbuffers: the APPLE extension's call where the driver
// offers it, else OpenGL ES 3.0's call of the same form when the context is
// 3.0 or later (the read/draw framebuffer targets and GL_MAX_SAMPLES_APPLE
// share their values). Null when neither.
extern PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC renderbufferStorageMultisample;

// Resolves every entry point through the given loader (eglGetProcAddress on
// Linux). Entry points the driver lacks stay null; callers test them.
void load(ProcLoader loader);

bool hasVertexArrayObjects();
bool hasMapBuffer();
// Whether multisampled framebuffers can be drawn and resolved.
bool hasMultisampleResolve();
// Resolves the framebuffer bound to GL_READ_FRAMEBUFFER_APPLE into the one
// bound to GL_DRAW_FRAMEBUFFER_APPLE, both `width` x `height`.
void resolveMultisampleFramebuffer(int width, int height);

}  // namespace glext
}  // namespace vane
