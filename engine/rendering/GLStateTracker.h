#pragma once
// Remembers the GL state that drawing code changes most (current program,
// blend pair, active texture unit, 2D texture per unit, enabled vertex
// attributes, bound vertex-array object, array and element-array buffers) and skips calls that would change
// nothing. Drawing code makes these changes only through here. Main thread.
#include <cstdint>

#include "engine/gl/GLExtensions.h"

namespace vane {
namespace GLStateTracker {

constexpr int kMaxTextureUnits = 16;

// Forgets everything cached (after the context may have been changed behind
// the engine's back) and resets the director's matrix stacks.
void invalidate();
// Another context became the engine's (the director was given another
// view): forgets the cache; the generation becomes the one of that context
// (`serial`, as its surface names it; 0 for one not known, which gets a new
// generation of its own). Vertex-array objects are not shared between
// contexts: one made in another generation is not bound in this one.
void contextChanged(unsigned serial = 0);
unsigned contextGeneration();
// Deletes a vertex-array object made in `generation`: now when that is the
// current one, else when its context is the engine's again (nothing when
// that context has gone, which took the object with it).
void deleteVertexArray(GLuint vao, unsigned generation);

void useProgram(GLuint program);
void deleteProgram(GLuint program);

// (GL_ONE, GL_ZERO) switches blending off.
void blendFunc(GLenum src, GLenum dst);

void bindTexture2D(GLuint name);
void bindTexture2DOnUnit(GLuint unit, GLuint name);
void deleteTexture(GLuint name);

void bindVAO(GLuint vao);

// GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER. The element-array binding is
// part of the bound vertex-array object, so it is forgotten whenever the
// bound object changes.
void bindBuffer(GLenum target, GLuint name);
// Unbinds each name the tracker holds, then deletes them.
void deleteBuffers(GLsizei count, const GLuint* names);
// Enables exactly the attributes whose bit is set (bit i = attribute i).
void enableVertexAttribs(uint32_t mask);

// Nothing to do: the director calls it after setting a projection.
void projectionChanged();

// Whether vertex-array objects are used: the driver must offer them and the
// setting must allow them. The setting lets the plain path be forced; it is
// read by the renderer when it sets up its buffers.
bool vertexArrayObjectsEnabled();
void setVertexArrayObjectsAllowed(bool allowed);
bool vertexArrayObjectsAllowed();

}  // namespace GLStateTracker
}  // namespace vane
