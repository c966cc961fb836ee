/*
 * Describes a run of textured quads and the material they are drawn with. All three init overloads
 * end in the one taking a raw texture name, which stores the quads and the transform and updates
 * the material. The overloads then record the texture or atlas, so that the renderer can hold them
 * and read them when the frame is drawn. The texture name and the quads are looked up again at
 * each read. The renderer batches quads by material id and confirms matches with the program,
 * texture and blend themselves.
 */
#include "engine/rendering/QuadCommand.h"

#include <xxhash.h>

#include <algorithm>

#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/GLStateTracker.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureAtlas.h"

namespace vane {

QuadCommand::QuadCommand() { _type = Type::QUAD_COMMAND; }

void QuadCommand::init(float globalOrder, GLuint textureName, GLProgramState* programState,
                       const BlendFunc& blend, PosColorTexQuad* quads, ssize_t quadCount,
                       const Mat4& modelView) {
  _globalOrder = globalOrder;
  // Cleared so that a command re-initialised with a raw name keeps no texture or atlas from its
  // last frame.
  _texture = nullptr;
  _atlas = nullptr;
  _quads = quads;
  _quadsCount = quadCount;
  _mv = modelView;
  setMaterial(textureName, programState, blend);
}

void QuadCommand::init(float globalOrder, Texture2D* texture, GLProgramState* programState,
                       const BlendFunc& blend, PosColorTexQuad* quads, ssize_t quadCount,
                       const Mat4& modelView) {
  // A null texture gives texture name 0.
  init(globalOrder, texture ? texture->getName() : 0, programState, blend, quads, quadCount, modelView);
  _texture = texture;
}

void QuadCommand::init(float globalOrder, TextureAtlas* atlas, GLProgramState* programState,
                       const BlendFunc& blend, ssize_t quadCount, const Mat4& modelView) {
  // No quad pointer is stored: getQuads reads the atlas's current quads.
  init(globalOrder, atlas ? atlas->getTexture() : nullptr, programState, blend, nullptr, quadCount, modelView);
  _atlas = atlas;
}

void QuadCommand::setMaterial(GLuint textureName, GLProgramState* programState, const BlendFunc& blend) {
  // The hash is rebuilt only when one of the three changes.
  if (_textureID != textureName || _blendType != blend || _glProgramState != programState) {
    _textureID = textureName;
    _blendType = blend;
    _glProgramState = programState;
    generateMaterialID();
  }
}

// A recorded texture wins over the stored name, so a refilled texture is drawn under its new name.
GLuint QuadCommand::getTextureID() const { return _texture ? _texture->getName() : _textureID; }

const PosColorTexQuad* QuadCommand::getQuads() const { return _atlas ? _atlas->getQuadsConst() : _quads; }

ssize_t QuadCommand::getQuadCount() const {
  // For example, 10 quads asked of an atlas that now holds 6 gives 6.
  return _atlas ? std::min(_quadsCount, _atlas->getTotalQuads()) : _quadsCount;
}

GLuint QuadCommand::getProgramName() const {
  return _glProgramState && _glProgramState->getGLProgram()
             ? _glProgramState->getGLProgram()->getProgram()
             : 0;
}

void QuadCommand::generateMaterialID() {
  // A state with uniform values of its own must set them for each command.
  if (!_glProgramState || _glProgramState->getUniformCount() > 0) {
    _materialID = 0;
    return;
  }
  const int32_t fields[4] = {static_cast<int32_t>(getProgramName()),
                             static_cast<int32_t>(_textureID),
                             static_cast<int32_t>(_blendType.src),
                             static_cast<int32_t>(_blendType.dst)};
  // Only the stored name is hashed; the live name is compared separately.
  _materialID = XXH32(fields, sizeof(fields), 0);
}

bool QuadCommand::sameMaterialAs(const QuadCommand& other) const {
  // Compares the live texture names, not the ones the ids were hashed from.
  return getTextureID() == other.getTextureID() && _blendType == other._blendType &&
         getProgramName() == other.getProgramName();
}

void QuadCommand::useMaterial() const {
  GLStateTracker::bindTexture2D(getTextureID());
  GLStateTracker::blendFunc(_blendType.src, _blendType.dst);
  if (_glProgramState) _glProgramState->apply(_mv);
}

}  // namespace vane
