#pragma once
// A run of textured quads with one material (program state, texture, blend).
// Consecutive quad commands of the same material are drawn in one call.
// The renderer holds the texture, program state and atlas given here until
// the command has been drawn.
#include <sys/types.h>

#include <cstdint>

#include "engine/foundation/Mat4.h"
#include "engine/rendering/RenderCommand.h"
#include "engine/rendering/RenderTypes.h"

namespace vane {

class GLProgramState;
class Texture2D;
class TextureAtlas;

class QuadCommand : public RenderCommand {
 public:
  QuadCommand();

  // Texture, program state and blend only regenerate the material id when
  // one of them changes.
  void init(float globalOrder, GLuint textureName, GLProgramState* programState,
            const BlendFunc& blend, PosColorTexQuad* quads, ssize_t quadCount,
            const Mat4& modelView);
  // The same with the texture itself, so that it is held while queued.
  void init(float globalOrder, Texture2D* texture, GLProgramState* programState, const BlendFunc& blend,
            PosColorTexQuad* quads, ssize_t quadCount, const Mat4& modelView);
  // The first `quadCount` quads of `atlas` in its texture. They are read
  // through the atlas when the frame is drawn, since the atlas may move them
  // when it grows in between; fewer when it holds fewer by then.
  void init(float globalOrder, TextureAtlas* atlas, GLProgramState* programState, const BlendFunc& blend,
            ssize_t quadCount, const Mat4& modelView);

  // Binds the texture on unit 0, sets the blend and applies the program state.
  void useMaterial() const;

  // Whether the two commands draw with the same program, texture and blend;
  // the material ids alone may collide.
  bool sameMaterialAs(const QuadCommand& other) const;

  uint32_t getMaterialID() const { return _materialID; }
  // The texture's name as it is now: a texture filled again after the visit
  // has a new one, and the old is deleted.
  GLuint getTextureID() const;
  GLProgramState* getGLProgramState() const { return _glProgramState; }
  GLuint getProgramName() const;
  const BlendFunc& getBlendType() const { return _blendType; }
  Texture2D* getTexture() const { return _texture; }
  TextureAtlas* getTextureAtlas() const { return _atlas; }
  // The quads to draw now: the atlas's when the command reads through one.
  const PosColorTexQuad* getQuads() const;
  ssize_t getQuadCount() const;
  const Mat4& getModelView() const { return _mv; }

 protected:
  void generateMaterialID();
  void setMaterial(GLuint textureName, GLProgramState* programState, const BlendFunc& blend);

  uint32_t _materialID = 0;
  GLuint _textureID = 0;
  Texture2D* _texture = nullptr;
  TextureAtlas* _atlas = nullptr;
  GLProgramState* _glProgramState = nullptr;
  BlendFunc _blendType = BlendFunc::DISABLE;
  PosColorTexQuad* _quads = nullptr;
  ssize_t _quadsCount = 0;
  Mat4 _mv;
};

}  // namespace vane
