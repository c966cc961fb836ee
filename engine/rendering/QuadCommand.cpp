#include "engine/rendering/QuadCommand.h"

#include <xxhash.h>

#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/GLStateTracker.h"

namespace vane {

QuadCommand::QuadCommand() { _type = Type::QUAD_COMMAND; }

void QuadCommand::init(float globalOrder, GLuint textureName, GLProgramState* programState,
                       const BlendFunc& blend, PosColorTexQuad* quads, ssize_t quadCount,
                       const Mat4& modelView) {
  _globalOrder = globalOrder;
  _quads = quads;
  _quadsCount = quadCount;
  _mv = modelView;
  if (_textureID != textureName || _blendType != blend || _glProgramState != programState) {
    _textureID = textureName;
    _blendType = blend;
    _glProgramState = programState;
    generateMaterialID();
  }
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
  _materialID = XXH32(fields, sizeof(fields), 0);
}

bool QuadCommand::sameMaterialAs(const QuadCommand& other) const {
  return _textureID == other._textureID && _blendType == other._blendType &&
         getProgramName() == other.getProgramName();
}

void QuadCommand::useMaterial() const {
  GLStateTracker::bindTexture2D(_textureID);
  GLStateTracker::blendFunc(_blendType.src, _blendType.dst);
  if (_glProgramState) _glProgramState->apply(_mv);
}

}  // namespace vane
