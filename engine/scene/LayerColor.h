#pragma once
// Layers that fill their content rectangle: LayerColor in one colour and
// opacity, LayerGradient blending two colours along a direction. Both draw
// through one custom command per frame.
#include <string>

#include "engine/foundation/Color.h"
#include "engine/foundation/Vec2.h"
#include "engine/foundation/Vec3.h"
#include "engine/rendering/CustomCommand.h"
#include "engine/rendering/RenderTypes.h"
#include "engine/scene/Layer.h"
#include "engine/scene/TextureProtocol.h"

namespace vane {

class GLProgramState;

class LayerColor : public Layer, public BlendProtocol {
 public:
  // Transparent black at the window's size.
  static LayerColor* create();
  static LayerColor* create(const Color4B& color);
  static LayerColor* create(const Color4B& color, float width, float height);

  bool init() override;
  virtual bool initWithColor(const Color4B& color, float width, float height);
  virtual bool initWithColor(const Color4B& color);

  void setContentSize(const Size& size) override;
  void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
  std::string description() const override;

  const BlendFunc& getBlendFunc() const override { return _blendFunc; }
  void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }

  // Corners in triangle-strip order: lower left, lower right, upper left,
  // upper right (0 to 3). Another index is refused with a line and answers
  // zero.
  const Vec2& getCornerPosition(int corner) const;
  const Color4F& getCornerColor(int corner) const;
  // The corners after the model-view matrix of the last draw.
  const Vec3& getTransformedCorner(int corner) const;

 protected:
  LayerColor();
  ~LayerColor() override;

  void updateColor() override;
  void onDraw(const Mat4& transform, uint32_t flags);

  BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  Vec2 _squareVertices[4];
  Color4F _squareColors[4];
  CustomCommand _customCommand;
  Vec3 _noMVPVertices[4];
  // Retained.
};

class LayerGradient : public LayerColor {
 public:
  // Opaque black to opaque black.
  static LayerGradient* create();
  static LayerGradient* create(const Color4B& start, const Color4B& end);
  static LayerGradient* create(const Color4B& start, const Color4B& end, const Vec2& vector);

  bool init() override;
  virtual bool initWithColor(const Color4B& start, const Color4B& end);
  virtual bool initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector);
  using LayerColor::initWithColor;
  std::string description() const override;

  void setStartColor(const Color3B& color) { setColor(color); }
  const Color3B& getStartColor() const { return _realColor; }
  void setEndColor(const Color3B& color);
  const Color3B& getEndColor() const { return _endColor; }
  void setStartOpacity(uint8_t opacity) { _startOpacity = opacity; }
  uint8_t getStartOpacity() const { return _startOpacity; }
  void setEndOpacity(uint8_t opacity) { _endOpacity = opacity; }
  uint8_t getEndOpacity() const { return _endOpacity; }
  void setVector(const Vec2& vector);
  const Vec2& getVector() const { return _alongVector; }
  void setCompressedInterpolation(bool compressed) { _compressedInterpolation = compressed; }
  bool isCompressedInterpolation() const { return _compressedInterpolation; }

 protected:
  LayerGradient() = default;

  void updateColor() override;

  Color3B _endColor = Color3B::BLACK;
  uint8_t _startOpacity = 255;
  uint8_t _endOpacity = 255;
  Vec2 _alongVector = Vec2(0.0f, -1.0f);
  bool _compressedInterpolation = true;
};

}  // namespace vane
