/*
 * Records one indexed mesh drawn from its own vertex and index buffers, with its texture, blend,
 * culling and depth settings. init stores these and hashes the material id. The renderer compares
 * that id with the previous mesh's: on a change it calls postBatchDraw on the old mesh and
 * preBatchDraw on the new one. For equal ids it only calls batchDraw, so meshes sharing an id
 * share one set-up. preBatchDraw builds a vertex-array object lazily and tags it with the context
 * generation it was made in. It rebuilds or drops that object when the context changes or when
 * vertex-array objects are turned off.
 */
#include "engine/rendering/MeshCommand.h"

#include <xxhash.h>

#include "engine/foundation/Log.h"
#include "engine/rendering/DirectorLink.h"
#include "engine/rendering/GLCallCounter.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/rendering/Renderer.h"

namespace vane {

MeshCommand::MeshCommand() { _type = Type::MESH_COMMAND; }

MeshCommand::~MeshCommand() { releaseVAO(); }

void MeshCommand::init(float globalOrder, GLuint textureName, GLProgramState* programState,
                       const BlendFunc& blend, GLuint vertexBuffer, GLuint indexBuffer,
                       GLenum primitive, GLenum indexFormat, ssize_t indexCount,
                       const Mat4& modelView) {
  _globalOrder = globalOrder;
  _textureID = textureName;
  _blendType = blend;
  _glProgramState = programState;
  // A VAO records the buffer bindings it was built with, so new buffers need a new one; it is
  // rebuilt on the next preBatchDraw.
  if (_vertexBuffer != vertexBuffer || _indexBuffer != indexBuffer) releaseVAO();
  _vertexBuffer = vertexBuffer;
  _indexBuffer = indexBuffer;
  _primitive = primitive;
  _indexFormat = indexFormat;
  _indexCount = indexCount;
  _mv = modelView;
  genMaterialID();
}

// Meshes with equal ids skip each other's preBatchDraw, so every field that set-up binds is
// hashed: program, texture, both blend factors and both buffers. A missing program state hashes as
// program 0.
void MeshCommand::genMaterialID() {
  const GLuint program = _glProgramState && _glProgramState->getGLProgram()
                             ? _glProgramState->getGLProgram()->getProgram()
                             : 0;
  const int32_t fields[6] = {static_cast<int32_t>(program),       static_cast<int32_t>(_textureID),
                             static_cast<int32_t>(_blendType.src), static_cast<int32_t>(_blendType.dst),
                             static_cast<int32_t>(_vertexBuffer),  static_cast<int32_t>(_indexBuffer)};
  _materialID = XXH32(fields, sizeof(fields), 0);
}

void MeshCommand::releaseVAO() {
  // One of another context (never shared) goes there.
  GLStateTracker::deleteVertexArray(_vao, _vaoGeneration);
  _vao = 0;
}

void MeshCommand::buildVAO() {
  releaseVAO();
  glext::genVertexArraysOES(1, &_vao);
  // preBatchDraw compares this with the current generation to find a VAO made in another context.
  _vaoGeneration = GLStateTracker::contextGeneration();
  GLStateTracker::bindVAO(_vao);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
  if (_glProgramState) {
    const uint32_t flags = _glProgramState->getVertexAttribsFlags();
    // Only the first 16 attribute bits are enabled; a zero mask skips the loop.
    for (GLuint i = 0; flags > 0 && i < 16; ++i) {
      if (flags & (1u << i)) glcall::enableVertexAttribArray(i);
    }
    _glProgramState->applyAttributes(false);
  }
  // The element buffer binding is stored in the VAO, so it must be bound while the VAO is.
  GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
  // The VAO is unbound before the buffers are, so that unbinding the element buffer does not clear
  // it from the VAO.
  GLStateTracker::bindVAO(0);
  GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
  GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void MeshCommand::setMatrixPaletteSize(int size) {
  // A negative count would be cast to a huge unsigned count in batchDraw; 0 means no palette is
  // uploaded.
  if (size < 0) {
    log("mesh command: palette size %d refused", size);
    size = 0;
  }
  _matrixPaletteSize = size;
}

void MeshCommand::preBatchDraw() {
  // Only enabled states are set here; postBatchDraw turns off exactly these again.
  if (_cullFaceEnabled) {
    glEnable(GL_CULL_FACE);
    glCullFace(_cullFace);
  }
  if (_depthTestEnabled) glEnable(GL_DEPTH_TEST);
  if (_depthWriteEnabled) glDepthMask(GL_TRUE);
  GLStateTracker::bindTexture2D(_textureID);
  GLStateTracker::blendFunc(_blendType.src, _blendType.dst);

  // After the director was given another view the object is made again
  // there; once objects are no longer allowed it is not bound at all (the
  // tracker would not bind it, and the draw would read no index buffer).
  if (_vao && (_vaoGeneration != GLStateTracker::contextGeneration() ||
               !GLStateTracker::vertexArrayObjectsEnabled())) {
    releaseVAO();
  }
  // Also covers the first draw, and a VAO just released for another generation.
  if (GLStateTracker::vertexArrayObjectsEnabled() && _vao == 0) buildVAO();
  if (_vao) {
    GLStateTracker::bindVAO(_vao);
  } else {
    GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    // Only this mesh's own arrays are read: those an earlier draw left
    // enabled may point into a buffer deleted since.
    GLStateTracker::enableVertexAttribs(_glProgramState ? _glProgramState->getVertexAttribsFlags() : 0);
    if (_glProgramState) _glProgramState->applyAttributes(false);
    GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
  }
}

void MeshCommand::batchDraw() {
  if (_glProgramState) {
    // Set for each mesh, since meshes in one batch run may show different colours.
    _glProgramState->setUniformVec4("u_color", _displayColor);
    _glProgramState->applyProgram(_mv);
    _glProgramState->applyUniforms();
    // Uploaded here rather than stored in the shared state: another mesh
    // drawn with the state later must not read this command's palette.
    GLProgram* program = _glProgramState->getGLProgram();
    if (program && _matrixPaletteSize > 0 && _matrixPalette) {
      if (Uniform* uniform = program->getUniform("u_matrixPalette")) {
        program->setUniform4fv(uniform->location, _matrixPalette, static_cast<unsigned>(_matrixPaletteSize));
      }
    }
  }
  // Offset 0: indices are read from the start of the bound index buffer.
  glcall::drawElements(_primitive, static_cast<GLsizei>(_indexCount), _indexFormat, nullptr);
  if (Renderer* renderer = DirectorLink::get().getRenderer()) {
    renderer->addDrawnBatches(1);
    // The index count is what is counted as drawn vertices.
    renderer->addDrawnVertices(_indexCount);
  }
}

// Leaves culling off, depth testing off and depth writes off after a mesh that enabled them.
void MeshCommand::postBatchDraw() {
  if (_cullFaceEnabled) glDisable(GL_CULL_FACE);
  if (_depthTestEnabled) glDisable(GL_DEPTH_TEST);
  if (_depthWriteEnabled) glDepthMask(GL_FALSE);
  if (_vao) {
    GLStateTracker::bindVAO(0);
  } else {
    GLStateTracker::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    GLStateTracker::bindBuffer(GL_ARRAY_BUFFER, 0);
  }
}

}  // namespace vane
