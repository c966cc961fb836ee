#pragma once
// A named rectangle of a texture with its trim data: what a sprite sheet says
// about one image packed into it. Values are kept in pixels and in points.
#include <string>

#include "engine/foundation/Clonable.h"
#include "engine/foundation/Rect.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/Size.h"
#include "engine/foundation/Vec2.h"

namespace vane {

class Texture2D;

class SpriteFrame : public Ref, public Clonable {
 public:
  // Rect, offset and untrimmed size in pixels; `rotated` means the rectangle
  // lies turned 90 degrees clockwise in the texture (its width along v).
  static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                        const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels);
  // A frame that loads its texture from `filename` when asked for it.
  static SpriteFrame* create(const std::string& filename, const Rect& rectInPixels, bool rotated,
                             const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels);

  SpriteFrame() = default;
  ~SpriteFrame() override;

  bool initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                       const Size& untrimmedSizeInPixels);
  bool initWithTextureFilename(const std::string& filename, const Rect& rectInPixels, bool rotated,
                               const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels);

  SpriteFrame* clone() const override;

  // The texture; without one, the texture cache's texture for the file name
  // (not kept); null when there is neither.
  Texture2D* getTexture() const;
  void setTexture(Texture2D* texture);
  const std::string& getTextureFilename() const { return _textureFilename; }

  const Rect& getRect() const { return _rect; }
  void setRect(const Rect& rect);
  const Rect& getRectInPixels() const { return _rectInPixels; }
  void setRectInPixels(const Rect& rectInPixels);
  bool isRotated() const { return _rotated; }
  void setRotated(bool rotated) { _rotated = rotated; }
  const Vec2& getOffset() const { return _offset; }
  void setOffset(const Vec2& offset);
  const Vec2& getOffsetInPixels() const { return _offsetInPixels; }
  void setOffsetInPixels(const Vec2& offsetInPixels);
  const Size& getOriginalSize() const { return _originalSize; }
  void setOriginalSize(const Size& size) { _originalSize = size; }
  const Size& getOriginalSizeInPixels() const { return _originalSizeInPixels; }
  void setOriginalSizeInPixels(const Size& size) { _originalSizeInPixels = size; }

 private:
  void setPixelValues(const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                      const Size& untrimmedSizeInPixels);

  Vec2 _offset;
  Size _originalSize;
  Rect _rectInPixels;
  bool _rotated = false;
  Rect _rect;
  Vec2 _offsetInPixels;
  Size _originalSizeInPixels;
  Texture2D* _texture = nullptr;
  std::string _textureFilename;
};

}  // namespace vane
