/*
 * Sets up and draws a batch of atlas quads: init stores the draw state, execute applies program,
 * texture and blend, then asks the atlas through the shared access table.
 */
#include "engine/rendering/BatchCommand.h"

#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLStateTracker.h"

namespace vane {

// One table for every batch command, made on first use.
BatchCommand::AtlasAccess& BatchCommand::atlasAccess() {
  static AtlasAccess access;
  return access;
}

void BatchCommand::init(float globalOrder, GLProgram* program, const BlendFunc& blend,
                        TextureAtlas* atlas, const Mat4& modelView) {
  _globalOrder = globalOrder;
  _shader = program;
  _blendType = blend;
  _textureAtlas = atlas;
  _mv = modelView;
}

GLuint BatchCommand::getTextureID() const {
  const AtlasAccess& access = atlasAccess();
  // 0, no texture, when there is no atlas or no accessor yet.
  return _textureAtlas && access.textureName ? access.textureName(_textureAtlas) : 0;
}

void BatchCommand::execute() {
  if (_shader) {
    _shader->use();
    _shader->setBuiltinUniforms(_mv);
  }
  GLStateTracker::bindTexture2D(getTextureID());
  GLStateTracker::blendFunc(_blendType.src, _blendType.dst);
  const AtlasAccess& access = atlasAccess();
  if (_textureAtlas && access.drawQuads) access.drawQuads(_textureAtlas);
}

}  // namespace vane
