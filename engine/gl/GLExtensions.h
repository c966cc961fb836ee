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

// Resolves every entry point through the given loader (eglGetProcAddress on
// Linux). Entry points the driver lacks stay null; callers test them.
void load(ProcLoader loader);

bool hasVertexArrayObjects();
bool hasMapBuffer();

}  // namespace glext
}  // namespace vane
