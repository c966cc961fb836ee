#pragma once
// A node that gathers coloured triangles (polygons with an optional border)
// in one growing vertex buffer and draws them all with one glDrawArrays.
#include <vector>

#include "engine/foundation/Color.h"
#include "engine/foundation/Vec2.h"
#include "engine/rendering/CustomCommand.h"
#include "engine/rendering/RenderTypes.h"
#include "engine/scene/Node.h"

namespace vane {

class GLProgramState;

// 20 bytes: position, colour (normalised bytes), texture coordinates.
struct PosColorTexVertex2D {
  Vec2 vertices;
  Color4B colors;
  Tex2F texCoords;
};

class DrawNode : public Node {
 public:
  static DrawNode* create();

  bool init() override;
  void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

  // Fewer than 3 points draw nothing (there is no area to fill or edge to
  // close); points that repeat or edges that double back draw without NaNs.
  void drawPolygon(const Vec2* verts, int count, const Color4F& fillColor, float borderWidth,
                   const Color4F& borderColor);
  void clear();

  const BlendFunc& getBlendFunc() const { return _blendFunc; }
  void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }
  int getVertexCount() const { return _bufferCount; }
  int getCapacity() const { return _bufferCapacity; }
  const PosColorTexVertex2D* getVertices() const { return _buffer.data(); }

 protected:
  DrawNode() = default;
  ~DrawNode() override;

  void ensureCapacity(int count);
  void onDraw(const Mat4& transform, uint32_t flags);
  void setVertexPointers();

  GLuint _vao = 0;
  unsigned _vaoGeneration = 0;  // the context generation the object was made in
  GLuint _vbo = 0;
  int _bufferCapacity = 0;
  int _bufferCount = 0;
  std::vector<PosColorTexVertex2D> _buffer;
  BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  CustomCommand _customCommand;
  Mat4 _drawTransform;
  uint32_t _drawFlags = 0;
  bool _dirty = false;
};

}  // namespace vane
