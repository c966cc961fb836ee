#pragma once
// An indexed mesh with its own buffers and render state. Consecutive meshes of
// one material share the set-up and tear-down of that state.
#include <sys/types.h>

#include <cstdint>

#include "engine/foundation/Mat4.h"
#include "engine/foundation/Vec4.h"
#include "engine/rendering/RenderCommand.h"
#include "engine/rendering/RenderTypes.h"

namespace vane {

class GLProgramState;

class MeshCommand : public RenderCommand {
 public:
  MeshCommand();
  ~MeshCommand() override;
  MeshCommand(const MeshCommand&) = delete;
  MeshCommand& operator=(const MeshCommand&) = delete;

  void init(float globalOrder, GLuint textureName, GLProgramState* programState,
            const BlendFunc& blend, GLuint vertexBuffer, GLuint indexBuffer, GLenum primitive,
            GLenum indexFormat, ssize_t indexCount, const Mat4& modelView);

  void setCullFaceEnabled(bool enabled) { _cullFaceEnabled = enabled; }
  void setCullFace(GLenum face) { _cullFace = face; }
  void setDepthTestEnabled(bool enabled) { _depthTestEnabled = enabled; }
  void setDepthWriteEnabled(bool enabled) { _depthWriteEnabled = enabled; }
  void setDisplayColor(const Vec4& color) { _displayColor = color; }
  // The palette (vec4 rows) is read by this command's own draw only, from
  // the owner's memory; the owner keeps it while the command is queued.
  void setMatrixPalette(const float* palette) { _matrixPalette = palette; }
  // A negative size is refused (logged) and leaves no palette.
  void setMatrixPaletteSize(int size);

  void preBatchDraw();
  void batchDraw();
  void postBatchDraw();

  uint32_t getMaterialID() const { return _materialID; }
  GLuint getTextureID() const { return _textureID; }
  GLProgramState* getGLProgramState() const { return _glProgramState; }
  ssize_t getIndexCount() const { return _indexCount; }

 private:
  void buildVAO();
  void releaseVAO();
  void genMaterialID();

  GLuint _textureID = 0;
  GLProgramState* _glProgramState = nullptr;
  BlendFunc _blendType = BlendFunc::DISABLE;
  Vec4 _displayColor = Vec4(1, 1, 1, 1);
  const float* _matrixPalette = nullptr;
  int _matrixPaletteSize = 0;
  uint32_t _materialID = 0;
  GLuint _vao = 0;
  unsigned _vaoGeneration = 0;  // the context generation it was made in
  GLuint _vertexBuffer = 0;
  GLuint _indexBuffer = 0;
  GLenum _primitive = GL_TRIANGLES;
  GLenum _indexFormat = GL_UNSIGNED_SHORT;
  ssize_t _indexCount = 0;
  bool _cullFaceEnabled = false;
  GLenum _cullFace = GL_BACK;
  bool _depthTestEnabled = false;
  bool _depthWriteEnabled = false;
  Mat4 _mv;
};

}  // namespace vane
