#pragma once
// Draws every quad of a texture atlas with one program, texture and blend.
#include "engine/foundation/Mat4.h"
#include "engine/rendering/RenderCommand.h"
#include "engine/rendering/RenderTypes.h"

namespace vane {

class GLProgram;
class TextureAtlas;

class BatchCommand : public RenderCommand {
 public:
  // How a batch command reaches its atlas. The atlas module fills these in
  // when it is linked in; until then a batch command draws nothing.
  struct AtlasAccess {
    GLuint (*textureName)(TextureAtlas* atlas) = nullptr;
    void (*drawQuads)(TextureAtlas* atlas) = nullptr;
  };
  static AtlasAccess& atlasAccess();

  BatchCommand() { _type = Type::BATCH_COMMAND; }

  void init(float globalOrder, GLProgram* program, const BlendFunc& blend, TextureAtlas* atlas,
            const Mat4& modelView);
  void execute();

  // The atlas's texture name as it is now: its sheet may be swapped, or
  // filled again, after the visit.
  GLuint getTextureID() const;
  GLProgram* getProgram() const { return _shader; }
  TextureAtlas* getTextureAtlas() const { return _textureAtlas; }

 private:
  GLProgram* _shader = nullptr;
  BlendFunc _blendType = BlendFunc::DISABLE;
  TextureAtlas* _textureAtlas = nullptr;
  Mat4 _mv;
};

}  // namespace vane
