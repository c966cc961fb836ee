/*
 * Keeps a texture rectangle with its trim offset and untrimmed size in two forms, pixels and
 * points, where points are pixels divided by the director's content scale at the moment of the
 * call. The constructors and each paired setter take one form and derive the other, so the two
 * stay in step only when set through these methods. A frame either holds a retained texture or
 * only a file name, and then resolves the texture through the texture cache on each request.
 */
#include "engine/scene/SpriteFrame.h"

#include <new>

#include "engine/foundation/Director.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureCache.h"

namespace vane {

namespace {

// Read afresh on every conversion, so values derived after a change of content scale use the new
// factor.
float contentScale() { return Director::getInstance()->getContentScaleFactor(); }

// With a scale of 2, a pixel rect (10, 20, 64, 32) becomes (5, 10, 32, 16) in points.
Rect rectToPoints(const Rect& r) {
  const float s = contentScale();
  return Rect(r.origin.x / s, r.origin.y / s, r.size.width / s, r.size.height / s);
}

Rect rectToPixels(const Rect& r) {
  const float s = contentScale();
  return Rect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s);
}

}  // namespace

// The init result is not checked, as initWithTexture always returns true.
SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                            const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels) {
  auto* frame = new (std::nothrow) SpriteFrame();
  if (!frame) return nullptr;
  frame->initWithTexture(texture, rectInPixels, rotated, offsetInPixels, untrimmedSizeInPixels);
  frame->autorelease();
  return frame;
}

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rectInPixels, bool rotated,
                                 const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels) {
  auto* frame = new (std::nothrow) SpriteFrame();
  if (!frame) return nullptr;
  frame->initWithTextureFilename(filename, rectInPixels, rotated, offsetInPixels, untrimmedSizeInPixels);
  frame->autorelease();
  return frame;
}

SpriteFrame::~SpriteFrame() { safeRelease(_texture); }

// Rect, offset and untrimmed size are each stored as given in pixels and also divided by the
// scale, so a frame made from pixels answers in both units.
void SpriteFrame::setPixelValues(const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                                 const Size& untrimmedSizeInPixels) {
  const float s = contentScale();
  _rectInPixels = rectInPixels;
  _rect = rectToPoints(rectInPixels);
  _offsetInPixels = offsetInPixels;
  _offset = Vec2(offsetInPixels.x / s, offsetInPixels.y / s);
  _originalSizeInPixels = untrimmedSizeInPixels;
  _originalSize = Size(untrimmedSizeInPixels.width / s, untrimmedSizeInPixels.height / s);
  _rotated = rotated;
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                  const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels) {
  setTexture(texture);
  setPixelValues(rectInPixels, rotated, offsetInPixels, untrimmedSizeInPixels);
  return true;
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rectInPixels, bool rotated,
                                          const Vec2& offsetInPixels, const Size& untrimmedSizeInPixels) {
  // Drops any texture held so far, so getTexture will go through the file name.
  setTexture(nullptr);
  _textureFilename = filename;
  setPixelValues(rectInPixels, rotated, offsetInPixels, untrimmedSizeInPixels);
  return true;
}

// The copy is built from the file name and pixel values, then given the same texture, which it
// retains on its own, so both frames share one texture object.
SpriteFrame* SpriteFrame::clone() const {
  auto* copy = new (std::nothrow) SpriteFrame();
  if (!copy) return nullptr;
  copy->initWithTextureFilename(_textureFilename, _rectInPixels, _rotated, _offsetInPixels, _originalSizeInPixels);
  copy->setTexture(_texture);
  copy->autorelease();
  return copy;
}

Texture2D* SpriteFrame::getTexture() const {
  if (_texture) return _texture;
  if (!_textureFilename.empty()) {
    // The cache's texture is returned without a retain and without being stored, so every call
    // asks the cache again.
    if (TextureCache* cache = Director::getInstance()->getTextureCache()) return cache->addImage(_textureFilename);
  }
  return nullptr;
}

void SpriteFrame::setTexture(Texture2D* texture) {
  // Returning on the same pointer keeps the release from freeing a texture that is about to be
  // stored again.
  if (_texture == texture) return;
  // Retained before the old one is released, and the frame owns one reference to whatever it
  // stores.
  if (texture) texture->retain();
  safeRelease(_texture);
  _texture = texture;
}

void SpriteFrame::setRect(const Rect& rect) {
  _rect = rect;
  _rectInPixels = rectToPixels(rect);
}

void SpriteFrame::setRectInPixels(const Rect& rectInPixels) {
  _rectInPixels = rectInPixels;
  _rect = rectToPoints(rectInPixels);
}

void SpriteFrame::setOffset(const Vec2& offset) {
  const float s = contentScale();
  _offset = offset;
  _offsetInPixels = Vec2(offset.x * s, offset.y * s);
}

void SpriteFrame::setOffsetInPixels(const Vec2& offsetInPixels) {
  const float s = contentScale();
  _offsetInPixels = offsetInPixels;
  _offset = Vec2(offsetInPixels.x / s, offsetInPixels.y / s);
}

}  // namespace vane
