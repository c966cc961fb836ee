/*
 * Builds and draws textured quads. The create helpers allocate without throwing, run one
 * initialiser, and then either autorelease the sprite or release it and return null. Every
 * initialiser ends in initWithTexture, which resets the state, takes a retained texture and sets
 * the rectangle. setTextureRect derives the content size, texture coordinates and offset; a
 * standalone sprite then writes its quad in its own space and draw queues it. A batched sprite
 * only marks itself dirty, and its transform setters, child changes and colour updates feed
 * updateTransform. That call writes the quad, in the batch node's space, into the shared atlas
 * slot.
 */
#include "engine/scene/Sprite.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/foundation/Assert.h"
#include "engine/foundation/Director.h"
#include "engine/foundation/EngineUtils.h"
#include "engine/foundation/Log.h"
#include "engine/rendering/GLProgram.h"
#include "engine/rendering/GLProgramState.h"
#include "engine/rendering/Image.h"
#include "engine/rendering/Renderer.h"
#include "engine/rendering/Texture2D.h"
#include "engine/rendering/TextureAtlas.h"
#include "engine/rendering/TextureCache.h"
#include "engine/scene/Animation.h"
#include "engine/scene/AnimationCache.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

namespace vane {

const char* const Sprite::WHITE_TEXTURE_KEY = "/vn_2x2_white_image";

namespace {

float contentScale() { return Director::getInstance()->getContentScaleFactor(); }

TextureCache* textureCache(const std::string& what) { return TextureCache::current("sprite", what); }

// On a null allocation or a failed init, the sprite goes to safeRelease and null is returned. On
// success it is autoreleased, so a caller that keeps it must retain it.
template <typename Init>
Sprite* made(Sprite* sprite, Init init) {
  if (sprite && init(sprite)) {
    sprite->autorelease();
    return sprite;
  }
  safeRelease(sprite);
  return nullptr;
}

}  // namespace

// --- creation ---------------------------------------------------------------

Sprite* Sprite::create() {
  return made(new (std::nothrow) Sprite(), [](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(const std::string& filename) {
  return made(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithFile(filename); });
}

Sprite* Sprite::create(const std::string& filename, const Rect& rect) {
  return made(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithFile(filename, rect); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
  return made(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
  return made(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithTexture(texture, rect, rotated); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame) {
  if (!spriteFrame) return nullptr;
  return made(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithSpriteFrame(spriteFrame); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& spriteFrameName) {
  SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
  // The missing frame is logged here; createWithSpriteFrame then returns null for it.
  if (!frame) log("sprite: no sprite frame named \"%s\"", spriteFrameName.c_str());
  return createWithSpriteFrame(frame);
}

Sprite::Sprite() = default;

Sprite::~Sprite() {
  // Balances the retain taken in setTexture.
  safeRelease(_texture);
}

std::string Sprite::description() const {
  // While batched, the atlas texture is what is drawn, because setTexture ignores changes then.
  Texture2D* texture = _batchNode && _textureAtlas ? _textureAtlas->getTexture() : _texture;
  return formatText("<Sprite | Tag = %d, TextureID = %d>", _tag, texture ? static_cast<int>(texture->getName()) : 0);
}

// --- initialisers -----------------------------------------------------------

bool Sprite::init() { return initWithTexture(nullptr, Rect::ZERO); }

bool Sprite::initWithTexture(Texture2D* texture) {
  // A null texture gives a zero rectangle: the sprite draws the white texture at size zero.
  const Rect rect = texture ? Rect(Vec2::ZERO, texture->getContentSize()) : Rect::ZERO;
  return initWithTexture(texture, rect, false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect) { return initWithTexture(texture, rect, false); }

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
  // Node::init runs first; a failure leaves every sprite field untouched.
  if (!Node::init()) return false;
  _batchNode = nullptr;
  _recursiveDirty = false;
  setDirty(false);
  _opacityModifyRGB = true;
  _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
  _flippedX = _flippedY = false;
  setAnchorPoint(Vec2(0.5f, 0.5f));
  _offsetPosition = Vec2::ZERO;
  _quad = PosColorTexQuad();
  const Color4B white(255, 255, 255, 255);
  _quad.bl.colors = _quad.br.colors = _quad.tl.colors = _quad.tr.colors = white;

  // The texture must be in place before setTextureRect, because setTextureCoords reads its pixel
  // size. setBatchNode(nullptr) then writes the quad positions in the sprite's own space.
  setGLProgramState(GLProgramState::getOrCreateWithProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
  setTexture(texture);
  setTextureRect(rect, rotated, rect.size);
  setBatchNode(nullptr);

  // setBatchNode(nullptr) has just cleared both flags; they are set again so that the quad counts
  // as not yet written.
  _recursiveDirty = true;
  setDirty(true);
  return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame) {
  if (!spriteFrame) return false;
  // The frame is applied even when the init fails; it adds the offset, rotation and untrimmed size
  // that initWithTexture left out.
  const bool ok = initWithTexture(spriteFrame->getTexture(), spriteFrame->getRect());
  setSpriteFrame(spriteFrame);
  return ok;
}

bool Sprite::initWithSpriteFrameName(const std::string& spriteFrameName) {
  // An unknown name gives a null frame, which initWithSpriteFrame rejects with false.
  return initWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName));
}

bool Sprite::initWithFile(const std::string& filename) {
  TextureCache* cache = textureCache(filename);
  if (!cache) return false;
  // An empty name counts as an image that failed to load.
  Texture2D* texture = filename.empty() ? nullptr : cache->addImage(filename);
  if (!texture) {
    log("sprite: cannot load image \"%s\"", filename.c_str());
    return false;
  }
  return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

bool Sprite::initWithFile(const std::string& filename, const Rect& rect) {
  TextureCache* cache = textureCache(filename);
  if (!cache) return false;
  Texture2D* texture = filename.empty() ? nullptr : cache->addImage(filename);
  if (!texture) {
    log("sprite: cannot load image \"%s\"", filename.c_str());
    return false;
  }
  // The rectangle is in points and is used as given, without checking it against the image.
  return initWithTexture(texture, rect);
}

// --- texture and rectangle --------------------------------------------------

Texture2D* Sprite::whiteTexture() {
  // The texture is made on the first call only; later calls find it under the same key.
  TextureCache* cache = textureCache(WHITE_TEXTURE_KEY);
  if (!cache) return nullptr;
  if (Texture2D* texture = cache->getTextureForKey(WHITE_TEXTURE_KEY)) return texture;
  // 16 bytes are 2 × 2 pixels at 4 bytes each, with 8 bits per component, all set to 0xFF.
  unsigned char pixels[16];
  std::memset(pixels, 0xFF, sizeof(pixels));
  auto* image = new (std::nothrow) Image();
  Texture2D* texture = nullptr;
  if (image && image->initWithRawData(pixels, sizeof(pixels), 2, 2, 8, false)) {
    texture = cache->addImage(image, WHITE_TEXTURE_KEY);
  }
  // The image is released whether or not a texture was made from it.
  safeRelease(image);
  return texture;
}

void Sprite::setTexture(const std::string& filename) {
  TextureCache* cache = textureCache(filename);
  if (!cache) return;
  Texture2D* texture = filename.empty() ? nullptr : cache->addImage(filename);
  if (!texture) {
    // Keep what the sprite shows rather than fall back to the white texture.
    log("sprite: cannot load image \"%s\"; the sprite keeps its texture", filename.c_str());
    return;
  }
  setTexture(texture);
  setTextureRect(Rect(Vec2::ZERO, texture->getContentSize()));
}

void Sprite::setTexture(Texture2D* texture) {
  // Null maps to the white texture, which can itself be null when there is no texture cache.
  if (!texture) texture = whiteTexture();
  // A batched sprite keeps the atlas texture. Passing the current texture again skips the retain
  // and release pair.
  if (_batchNode || _texture == texture) return;
  if (texture) texture->retain();
  safeRelease(_texture);
  _texture = texture;
  // The blend function and opacityModifyRGB follow the new texture's premultiplied alpha.
  updateBlendFunc();
}

void Sprite::setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
  _rectRotated = rotated;
  setContentSize(untrimmedSize);
  setVertexRect(rect);
  setTextureCoords(rect);

  // Worked example: untrimmed size 100×80, rect 60×40, frame offset (5,−3), no flips. The offset
  // is (5+20, −3+20) = (25,17). Flipped in Y, the y term becomes 3+20 = 23.
  Vec2 relative = _unflippedOffsetPositionFromCenter;
  if (_flippedX) relative.x = -relative.x;
  if (_flippedY) relative.y = -relative.y;
  _offsetPosition.x = relative.x + (_contentSize.width - _rect.size.width) / 2;
  _offsetPosition.y = relative.y + (_contentSize.height - _rect.size.height) / 2;

  // A batched quad is positioned in batch space by updateTransform, so here it is only marked.
  if (_batchNode) {
    setDirty(true);
  } else {
    setQuadPositions();
  }
}

void Sprite::setQuadPositions() {
  // With offset (25,17) and a 60×40 rect, the corners run from (25,17) at bottom left to (85,57)
  // at top right.
  const float x1 = _offsetPosition.x;
  const float y1 = _offsetPosition.y;
  const float x2 = x1 + _rect.size.width;
  const float y2 = y1 + _rect.size.height;
  _quad.bl.vertices = Vec3(x1, y1, 0);
  _quad.br.vertices = Vec3(x2, y1, 0);
  _quad.tl.vertices = Vec3(x1, y2, 0);
  _quad.tr.vertices = Vec3(x2, y2, 0);
}

void Sprite::setTextureCoords(const Rect& rectInPoints) {
  // The points are scaled to pixels, because the texture's size is in pixels. For example, with
  // scale 2, origin (10,0), size 30×20 and a 128×64 texture: left = 20/128 = 0.15625, right =
  // 80/128 = 0.78125, top = 0 and bottom = 40/64 = 0.625.
  const float s = contentScale();
  const Rect rect(rectInPoints.origin.x * s, rectInPoints.origin.y * s, rectInPoints.size.width * s,
                  rectInPoints.size.height * s);
  Texture2D* texture = _batchNode ? (_textureAtlas ? _textureAtlas->getTexture() : nullptr) : _texture;
  // With no texture, or a texture of zero size, the old coordinates stay; this also avoids
  // dividing by zero.
  if (!texture) return;
  const float W = static_cast<float>(texture->getPixelsWide());
  const float H = static_cast<float>(texture->getPixelsHigh());
  if (W <= 0 || H <= 0) return;

  // The rectangle lies turned in the texture, so its width and height swap, and so do the flip
  // axes: an X flip swaps top and bottom.
  if (_rectRotated) {
    float left = rect.origin.x / W;
    float right = (rect.origin.x + rect.size.height) / W;
    float top = rect.origin.y / H;
    float bottom = (rect.origin.y + rect.size.width) / H;
    if (_flippedX) std::swap(top, bottom);
    if (_flippedY) std::swap(left, right);
    _quad.bl.texCoords = {left, top};
    _quad.br.texCoords = {left, bottom};
    _quad.tl.texCoords = {right, top};
    _quad.tr.texCoords = {right, bottom};
  } else {
    float left = rect.origin.x / W;
    float right = (rect.origin.x + rect.size.width) / W;
    float top = rect.origin.y / H;
    float bottom = (rect.origin.y + rect.size.height) / H;
    if (_flippedX) std::swap(left, right);
    if (_flippedY) std::swap(top, bottom);
    // Texture v grows downward, so the bottom corners take the larger v value.
    _quad.bl.texCoords = {left, bottom};
    _quad.br.texCoords = {right, bottom};
    _quad.tl.texCoords = {left, top};
    _quad.tr.texCoords = {right, top};
  }
}

void Sprite::setFlippedY(bool flippedY) {
  if (_flippedY == flippedY) return;
  _flippedY = flippedY;
  // Reapplies the current rect, so that the texture coordinates and the offset's y sign follow the
  // flip.
  setTextureRect(_rect, _rectRotated, _contentSize);
}

// --- frames -----------------------------------------------------------------

void Sprite::setSpriteFrame(const std::string& spriteFrameName) {
  SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
  if (!frame) {
    log("sprite: no sprite frame named \"%s\"; the sprite keeps its frame", spriteFrameName.c_str());
    return;
  }
  setSpriteFrame(frame);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
  if (!frame) {
    log("sprite: no sprite frame given; the sprite keeps its frame");
    return;
  }
  // The offset is stored before setTextureRect, which reads it to place the quad.
  _unflippedOffsetPositionFromCenter = frame->getOffset();
  Texture2D* texture = frame->getTexture();
  if (texture != _texture) setTexture(texture);
  _rectRotated = frame->isRotated();
  setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
}

SpriteFrame* Sprite::getSpriteFrame() const {
  const float s = contentScale();
  // Multiplies rect, offset and size by the content scale, so the new frame describes pixels of
  // _texture, not of the atlas texture.
  const Rect rect(_rect.origin.x * s, _rect.origin.y * s, _rect.size.width * s, _rect.size.height * s);
  const Vec2 offset(_unflippedOffsetPositionFromCenter.x * s, _unflippedOffsetPositionFromCenter.y * s);
  const Size size(_contentSize.width * s, _contentSize.height * s);
  return SpriteFrame::createWithTexture(_texture, rect, _rectRotated, offset, size);
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
  if (!frame) return false;
  Texture2D* texture = frame->getTexture();
  // Textures are compared by GL name, and a missing texture counts as name 0. Rect and offset must
  // also match exactly.
  const GLuint frameName = texture ? texture->getName() : 0;
  const GLuint ownName = _texture ? _texture->getName() : 0;
  return frame->getRect().equals(_rect) && frameName == ownName &&
         frame->getOffset().equals(_unflippedOffsetPositionFromCenter);
}

void Sprite::setSpriteFrameFromAnimation(const std::string& animationName, ssize_t frameIndex) {
  Animation* animation = AnimationCache::getInstance()->getAnimation(animationName);
  AnimationFrame* frame =
      animation && frameIndex >= 0 ? animation->getFrame(static_cast<size_t>(frameIndex)) : nullptr;
  if (!frame) {
    log("sprite: no frame %zd in animation \"%s\"", frameIndex, animationName.c_str());
    return;
  }
  setSpriteFrame(frame->getSpriteFrame());
}

// --- colour and blending ----------------------------------------------------

void Sprite::updateColor() {
  Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
  if (_opacityModifyRGB) {
    // For colour (200,100,50) at opacity 128, the factor is about 0.502 and the casts give
    // (100,50,25).
    const float factor = _displayedOpacity / 255.0f;
    color.r = static_cast<uint8_t>(color.r * factor);
    color.g = static_cast<uint8_t>(color.g * factor);
    color.b = static_cast<uint8_t>(color.b * factor);
  }
  _quad.bl.colors = _quad.br.colors = _quad.tl.colors = _quad.tr.colors = color;
  // A batched sprite with a known atlas slot writes the quad straight into the atlas; without a
  // slot it is marked for the batch's next update. A standalone quad is picked up by the next
  // draw.
  if (_batchNode) {
    if (_atlasIndex != INDEX_NOT_INITIALIZED && _textureAtlas) {
      _textureAtlas->updateQuad(&_quad, _atlasIndex);
    } else {
      setDirty(true);
    }
  }
}

void Sprite::setOpacityModifyRGB(bool modify) {
  if (_opacityModifyRGB == modify) return;
  _opacityModifyRGB = modify;
  updateColor();
}

void Sprite::updateBlendFunc() {
  // A null texture counts as non-premultiplied.
  if (_texture && _texture->hasPremultipliedAlpha()) {
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    setOpacityModifyRGB(true);
  } else {
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    setOpacityModifyRGB(false);
  }
}

// --- batch membership -------------------------------------------------------

void Sprite::setBatchNode(SpriteBatchNode* batchNode) {
  _batchNode = batchNode;
  if (batchNode) {
    // A new member starts from the identity transform and shares the batch's atlas.
    _transformToBatch = Mat4::IDENTITY;
    _textureAtlas = batchNode->getTextureAtlas();
  } else {
    // Leaving a batch drops the atlas slot and the dirty flags, and puts the vertices back into
    // the sprite's own space.
    _atlasIndex = INDEX_NOT_INITIALIZED;
    _textureAtlas = nullptr;
    _recursiveDirty = false;
    setDirty(false);
    setQuadPositions();
  }
}

void Sprite::setDirtyRecursively(bool value) {
  // A dirty mark (an override) may change the tree or let this sprite go.
  RefHold hold(this);
  _recursiveDirty = value;
  setDirty(value);
  // Each ordinary child that is a Sprite is marked true, whatever value this sprite received.
  if (_children.empty()) return;
  forEachHeldChild(_children, ChildList::ORDINARY, [](Node* child) {
    if (auto* sprite = dynamic_cast<Sprite*>(child)) sprite->setDirtyRecursively(true);
  });
}

void Sprite::setReorderChildDirtyRecursively() {
  // Once set, the flag stops the walk, so each ancestor is marked at most once until
  // sortAllChildren clears it.
  if (_reorderChildDirty) return;
  _reorderChildDirty = true;
  // An ancestor's mark (an override) may change the tree or let this sprite
  // or the ancestor go: both are held, and the next ancestor read afterwards.
  RefHold hold(this);
  // The walk stops at the batch node or at the root.
  for (Node* node = _parent; node && node != _batchNode;) {
    RefHold holdNode(node);
    if (auto* sprite = dynamic_cast<Sprite*>(node)) sprite->setReorderChildDirtyRecursively();
    node = node->getParent();
  }
}

void Sprite::markTransformForBatch() {
  // Repeated setters cost nothing until updateTransform clears _recursiveDirty.
  if (_recursiveDirty) return;
  _recursiveDirty = true;
  RefHold hold(this);  // the marks' overrides may let it go
  setDirty(true);
  if (!_children.empty()) setDirtyRecursively(true);
}

// Each transform setter below lets Node apply the change, then marks the sprite and its subtree
// for the batch. setPosition(x, y) goes through the Vec2 overload and so marks once.
void Sprite::setScaleX(float scaleX) {
  Node::setScaleX(scaleX);
  markTransformForBatch();
}

void Sprite::setScaleY(float scaleY) {
  Node::setScaleY(scaleY);
  markTransformForBatch();
}

void Sprite::setScale(float scale) {
  Node::setScale(scale);
  markTransformForBatch();
}

void Sprite::setScale(float scaleX, float scaleY) {
  Node::setScale(scaleX, scaleY);
  markTransformForBatch();
}

void Sprite::setPosition(const Vec2& position) {
  Node::setPosition(position);
  markTransformForBatch();
}

void Sprite::setPosition(float x, float y) { setPosition(Vec2(x, y)); }

void Sprite::setPositionZ(float positionZ) {
  Node::setPositionZ(positionZ);
  markTransformForBatch();
}

void Sprite::setSkewX(float skewX) {
  Node::setSkewX(skewX);
  markTransformForBatch();
}

void Sprite::setSkewY(float skewY) {
  Node::setSkewY(skewY);
  markTransformForBatch();
}

void Sprite::setAnchorPoint(const Vec2& anchorPoint) {
  Node::setAnchorPoint(anchorPoint);
  markTransformForBatch();
}

void Sprite::setVisible(bool visible) {
  Node::setVisible(visible);
  markTransformForBatch();
}

void Sprite::setRotation(float rotation) {
  Node::setRotation(rotation);
  markTransformForBatch();
}

void Sprite::setRotationSkewX(float rotationX) {
  Node::setRotationSkewX(rotationX);
  markTransformForBatch();
}

void Sprite::setRotationSkewY(float rotationY) {
  Node::setRotationSkewY(rotationY);
  markTransformForBatch();
}

// Only forwards to Node; unlike the setters above, it sets no dirty mark.
void Sprite::setIgnoreAnchorPointForPosition(bool ignore) { Node::setIgnoreAnchorPointForPosition(ignore); }

// --- children ---------------------------------------------------------------

void Sprite::addChild(Node* child, int localZOrder, int tag) {
  RefHold hold(this);  // the child's marks (overrides) may let this sprite go
  // A child the batch refuses is not added to the tree at all.
  if (!takeIntoBatch(child)) return;
  Node::addChild(child, localZOrder, tag);
}

void Sprite::addChild(Node* child, int localZOrder, const std::string& name) {
  RefHold hold(this);  // the child's marks (overrides) may let this sprite go
  if (!takeIntoBatch(child)) return;
  Node::addChild(child, localZOrder, name);
}

bool Sprite::takeIntoBatch(Node* child) {
  // Unbatched sprites, and null children, fall through to Node::addChild.
  if (!_batchNode || !child) return true;
  auto* sprite = dynamic_cast<Sprite*>(child);
  VANE_ASSERT(sprite, "a batched sprite takes only sprites as children");
  // A local copy, because appendChild may move this sprite out of _batchNode.
  SpriteBatchNode* batch = _batchNode;
  if (!batch->canTake(sprite)) return false;
  RefHold holdBatch(batch);
  batch->appendChild(sprite);
  // The ancestors are marked for reordering only while this sprite is still in the same batch.
  if (_batchNode == batch && !_reorderChildDirty) setReorderChildDirtyRecursively();
  // A mark (an override) took this sprite out of the batch: the child's quads go too.
  if (_batchNode != batch) SpriteBatchNode::removeSpriteFromAtlasIfNotBelow(sprite);
  return true;
}

void Sprite::removeChild(Node* child, bool cleanup) {
  // Anything else would take another sprite's quad out of the atlas.
  if (!child || child->getParent() != this) return;
  auto* sprite = dynamic_cast<Sprite*>(child);
  // A node that is not a sprite has no quad, so plain removal is enough.
  if (!sprite) {
    Node::removeChild(child, cleanup);
    return;
  }
  // The detach may free the sprite, and its exit callbacks this sprite and
  // the batch: all are looked at once more below.
  RefHold holdThis(this), holdSprite(sprite), holdBatch(_batchNode);
  // The quad leaves the atlas before the child is detached from the tree.
  if (_batchNode) _batchNode->removeSpriteFromAtlas(sprite);
  Node::removeChild(sprite, cleanup);
  // Also when this sprite was not batched before: a callback may have put it
  // into a batch meanwhile, the child with it.
  SpriteBatchNode::removeSpriteFromAtlasIfNotBelow(sprite);
}

void Sprite::removeAllChildrenWithCleanup(bool cleanup) {
  // Each child leaves as removeChild takes it: the callbacks of one may batch
  // this sprite, or put another back, meanwhile.
  RefHold hold(this);
  // The loop walks a copy, because removal edits _children. The qualified call goes straight to
  // this class's removeChild rather than to an override.
  const Vector<Node*> snapshot = _children;
  for (Node* child : snapshot) {
    if (child->getParent() == this) Sprite::removeChild(child, cleanup);
  }
}

void Sprite::reorderChild(Node* child, int localZOrder) {
  if (!child) return;
  // The marks' overrides may let this sprite, the child or the batch go.
  RefHold hold(this), holdChild(child);
  // Only a batched sprite passes the reorder upward and flags the batch. _batchNode is checked
  // again because the marks can change it.
  if (_batchNode && !_reorderChildDirty) {
    setReorderChildDirtyRecursively();
    if (_batchNode) _batchNode->setReorderChildDirty(true);
  }
  Node::reorderChild(child, localZOrder);
}

void Sprite::sortAllChildren() {
  // A clean sprite sorts nothing; its children are sorted only under a batch.
  if (!_reorderChildDirty) return;
  Node::sortAllChildren();
  if (_batchNode) {
    RefHold hold(this);  // a child's sort (an override) may change the tree
    forEachHeldChild(_children, ChildList::ORDINARY, [](Node* child) { child->sortAllChildren(); });
  }
  _reorderChildDirty = false;
}

// --- drawing ----------------------------------------------------------------

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
  // Batched sprites are drawn by their batch node.
  if (!renderer || _batchNode) return;
  // Visibility is recomputed only when the transform changed; otherwise the last result stands,
  // starting from true.
  if (flags & FLAGS_TRANSFORM_DIRTY) _insideBounds = renderer->checkVisibility(transform, _contentSize);
  if (!_insideBounds) return;
  // One quad with this sprite's texture, program state, blend function and global z order.
  _quadCommand.init(_globalZOrder, _texture, _glProgramState, _blendFunc, &_quad, 1, transform);
  renderer->addCommand(&_quadCommand, this);
}

void Sprite::updateTransform() {
  if (isDirty()) {
    // Below the batch node, the parent is taken to be a Sprite.
    auto* parentSprite = _parent && _parent != _batchNode ? static_cast<Sprite*>(_parent) : nullptr;
    if (!_visible || (parentSprite && parentSprite->_shouldBeHidden)) {
      // The hidden quad collapses to one point, and _shouldBeHidden hides every descendant sprite
      // on their own updates.
      _quad.bl.vertices = _quad.br.vertices = _quad.tl.vertices = _quad.tr.vertices = Vec3(0, 0, 0);
      _shouldBeHidden = true;
    } else {
      _shouldBeHidden = false;
      // Chaining the parents' transforms gives the node-to-batch transform.
      _transformToBatch = parentSprite ? parentSprite->_transformToBatch * getNodeToParentTransform()
                                       : getNodeToParentTransform();
      const float* m = _transformToBatch.m;
      const float x1 = _offsetPosition.x;
      const float y1 = _offsetPosition.y;
      const float x2 = x1 + _rect.size.width;
      const float y2 = y1 + _rect.size.height;
      const float tx = m[12], ty = m[13];
      // With identity rotation and a translation of (100,50), the corner (25,17) becomes (125,67),
      // and z comes from _positionZ.
      const float cr = m[0], sr = m[1], cr2 = m[5], sr2 = -m[4];
      auto corner = [&](float u, float v) { return Vec3(u * cr - v * sr2 + tx, u * sr + v * cr2 + ty, _positionZ); };
      _quad.bl.vertices = corner(x1, y1);
      _quad.br.vertices = corner(x2, y1);
      _quad.tr.vertices = corner(x2, y2);
      _quad.tl.vertices = corner(x1, y2);
    }
    // The atlas gets the quad only when the sprite holds a slot; the flags are cleared either way.
    if (_textureAtlas && _atlasIndex != INDEX_NOT_INITIALIZED) _textureAtlas->updateQuad(&_quad, _atlasIndex);
    _recursiveDirty = false;
    setDirty(false);
  }
  Node::updateTransform();
}

}  // namespace vane
