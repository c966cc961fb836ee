#include "engine/rendering/GLStateTracker.h"

#include <utility>
#include <vector>

#include "engine/foundation/Configuration.h"
#include "engine/gl/GLExtensions.h"
#include "engine/platform/host/GLSurface.h"
#include "engine/rendering/DirectorLink.h"
#include "engine/rendering/GLCallCounter.h"

namespace vane {
namespace GLStateTracker {
namespace {

// -1 stands for "unknown", so that the next call always goes through.
int s_currentProgram = -1;
int s_blendSrc = -1;
int s_blendDst = -1;
int s_activeTexture = -1;
int s_boundTextures[kMaxTextureUnits] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                         -1, -1, -1, -1, -1, -1, -1, -1};
uint32_t s_attributeMask = 0;
GLuint s_vao = 0;
int s_arrayBuffer = -1;
int s_elementBuffer = -1;
bool s_vaoAllowed = true;
unsigned s_contextGeneration = 0;

void forgetCache() {
  s_attributeMask = 0;
  s_currentProgram = -1;
  s_blendSrc = -1;
  s_blendDst = -1;
  for (int& name : s_boundTextures) name = -1;
  // The active unit is forgotten too: after an outside change GL's active
  // unit may be anything, and a skipped glActiveTexture would bind the next
  // texture on the wrong unit.
  s_activeTexture = -1;
  s_vao = 0;
  s_arrayBuffer = -1;
  s_elementBuffer = -1;
}

}  // namespace

void invalidate() {
  DirectorLink::get().resetStacks();
  forgetCache();
}

namespace {
// Generations of contexts no surface names start high above the serials.
unsigned s_unnamedGeneration = 0x80000000u;
// Vertex-array objects waiting for their context to be the engine's again.
std::vector<std::pair<unsigned, GLuint>>& pendingVertexArrays() {
  static auto* pending = new std::vector<std::pair<unsigned, GLuint>>();
  return *pending;
}
bool generationLive(unsigned generation) {
  return generation >= 0x80000000u ? generation == s_contextGeneration
                                   : host::GLSurface::isContextSerialLive(generation);
}
}  // namespace

// The matrix stacks stay: a view may be switched in the middle of a frame.
void contextChanged(unsigned serial) {
  s_contextGeneration = serial != 0 ? serial : ++s_unnamedGeneration;
  forgetCache();
  // What was let go of while another context was the engine's goes now, in
  // its own; what belonged to contexts that went is forgotten.
  std::vector<std::pair<unsigned, GLuint>> pending;
  pending.swap(pendingVertexArrays());
  for (const auto& entry : pending) {
    if (entry.first == s_contextGeneration) {
      GLuint vao = entry.second;
      glext::deleteVertexArraysOES(1, &vao);
    } else if (generationLive(entry.first)) {
      pendingVertexArrays().push_back(entry);
    }
  }
}

void deleteVertexArray(GLuint vao, unsigned generation) {
  if (vao == 0 || !glext::hasVertexArrayObjects()) return;
  if (generation == s_contextGeneration) {
    if (s_vao == vao) bindVAO(0);
    glext::deleteVertexArraysOES(1, &vao);
  } else if (generationLive(generation)) {
    pendingVertexArrays().push_back({generation, vao});
  }
}

unsigned contextGeneration() { return s_contextGeneration; }

void useProgram(GLuint program) {
  if (static_cast<int>(program) != s_currentProgram) {
    s_currentProgram = static_cast<int>(program);
    glcall::useProgram(program);
  }
}

void deleteProgram(GLuint program) {
  if (static_cast<int>(program) == s_currentProgram) s_currentProgram = -1;
  glDeleteProgram(program);
}

void blendFunc(GLenum src, GLenum dst) {
  if (static_cast<int>(src) == s_blendSrc && static_cast<int>(dst) == s_blendDst) return;
  s_blendSrc = static_cast<int>(src);
  s_blendDst = static_cast<int>(dst);
  if (src == GL_ONE && dst == GL_ZERO) {
    glcall::disableBlend();
  } else {
    glcall::enableBlend();
    glcall::blendFunc(src, dst);
  }
}

void bindTexture2D(GLuint name) { bindTexture2DOnUnit(0, name); }

void bindTexture2DOnUnit(GLuint unit, GLuint name) {
  if (unit >= static_cast<GLuint>(kMaxTextureUnits)) return;
  if (s_boundTextures[unit] == static_cast<int>(name)) return;
  s_boundTextures[unit] = static_cast<int>(name);
  const int wanted = static_cast<int>(GL_TEXTURE0 + unit);
  if (s_activeTexture != wanted) {
    s_activeTexture = wanted;
    glcall::activeTexture(GL_TEXTURE0 + unit);
  }
  glcall::bindTexture(GL_TEXTURE_2D, name);
}

void deleteTexture(GLuint name) {
  for (int& bound : s_boundTextures) {
    if (bound == static_cast<int>(name)) bound = -1;
  }
  glDeleteTextures(1, &name);
}

void bindVAO(GLuint vao) {
  if (!vertexArrayObjectsEnabled()) return;
  if (s_vao == vao) return;
  s_vao = vao;
  s_elementBuffer = -1;
  glcall::bindVertexArray(vao);
}

void bindBuffer(GLenum target, GLuint name) {
  int* cached = target == GL_ARRAY_BUFFER ? &s_arrayBuffer
                : target == GL_ELEMENT_ARRAY_BUFFER ? &s_elementBuffer
                                                    : nullptr;
  if (cached && *cached == static_cast<int>(name)) return;
  if (cached) *cached = static_cast<int>(name);
  glcall::bindBuffer(target, name);
}

void deleteBuffers(GLsizei count, const GLuint* names) {
  for (GLsizei i = 0; i < count; ++i) {
    // GL unbinds a deleted buffer; a reused name must bind again.
    if (s_arrayBuffer == static_cast<int>(names[i])) s_arrayBuffer = -1;
    if (s_elementBuffer == static_cast<int>(names[i])) s_elementBuffer = -1;
  }
  glDeleteBuffers(count, names);
}

void enableVertexAttribs(uint32_t mask) {
  bindVAO(0);
  for (GLuint i = 0; i < 16; ++i) {
    const uint32_t bit = 1u << i;
    const bool wanted = (mask & bit) != 0;
    if (wanted == ((s_attributeMask & bit) != 0)) continue;
    if (wanted) {
      glcall::enableVertexAttribArray(i);
    } else {
      glcall::disableVertexAttribArray(i);
    }
  }
  s_attributeMask = mask;
}

void projectionChanged() {}

bool vertexArrayObjectsEnabled() {
  return s_vaoAllowed && glext::hasVertexArrayObjects() &&
         Configuration::getInstance()->supportsShareableVAO();
}

void setVertexArrayObjectsAllowed(bool allowed) {
  // Leave no object bound that the tracker could no longer unbind.
  if (!allowed && s_vao != 0 && glext::hasVertexArrayObjects()) {
    s_vao = 0;
    s_elementBuffer = -1;
    glcall::bindVertexArray(0);
  }
  s_vaoAllowed = allowed;
}

bool vertexArrayObjectsAllowed() { return s_vaoAllowed; }

}  // namespace GLStateTracker
}  // namespace vane
